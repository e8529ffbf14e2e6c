// How the about page and the check name the platform the launcher was built for.

const platformWords: Readonly<Record<string, string>> = {
  "windows-x64": "Windows x64",
  "linux-x64": "Linux x64",
};

/** The readable name of a platform word of `boot`; an unknown word is shown as it is. */
export function platformWord(platform: string): string {
  return platformWords[platform] ?? platform;
}
