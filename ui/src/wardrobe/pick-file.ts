// The file chooser: a PNG or a GIF, the first chosen file handed over.

export type PickKind = "png" | "gif";

const acceptOf: Record<PickKind, string> = { png: "image/png,.png", gif: "image/gif,.gif" };

export function pickFile(accept: PickKind, onFile: (file: File) => void): void {
  const input = document.createElement("input");
  input.type = "file";
  input.accept = acceptOf[accept];
  input.style.display = "none";
  input.addEventListener("change", () => {
    const file = input.files?.[0];
    input.remove();
    if (file) onFile(file);
  });
  input.addEventListener("cancel", () => input.remove());
  document.body.append(input);
  input.click();
}
