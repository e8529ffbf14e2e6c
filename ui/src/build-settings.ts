// The version and the outward addresses the page opens: settings of the build, kept in
// CMake's cache (cmake/build_settings.cmake) and put in by Vite.

export interface BuildSettings {
  /** The launcher's version, the project's own. */
  version: string;
  /** The maker's web site; its account and announcement pages lie below it. */
  websiteUrl: string;
  discordUrl: string;
  videoUrl: string;
  /** The launcher's source repository. */
  sourceUrl: string;
  /** The game client's public source repository. */
  clientSourceUrl: string;
  /** The cloud provider's channel. */
  cloudUrl: string;
}

declare const __TESK_BUILD_SETTINGS__: BuildSettings;

export const buildSettings: Readonly<BuildSettings> = Object.freeze({ ...__TESK_BUILD_SETTINGS__ });
