// Follows files dragged over the window: allows them as a copy, keeps the
// drop target up to date and hands the dropped files over. Drags that carry no
// files (text, links inside the page) are left alone.

import { dropTarget, type DropTarget } from "./drop-target";

export interface WindowDragHandlers {
  /** The target while the drag is over the window; `holdsImage` says whether it carries a picture. */
  targetFor(holdsImage: boolean): Exclude<DropTarget, "none">;
  drop(files: File[]): void;
}

function fileItems(transfer: DataTransfer): DataTransferItem[] {
  return Array.from(transfer.items ?? []).filter((item) => item.kind === "file");
}

function holdsFiles(transfer: DataTransfer | null): transfer is DataTransfer {
  if (!transfer) return false;
  return Array.from(transfer.types ?? []).includes("Files") || fileItems(transfer).length > 0;
}

function holdsImage(transfer: DataTransfer): boolean {
  return fileItems(transfer).some((item) => item.type.startsWith("image/"));
}

/** Starts following drags on `target`; the returned function stops and clears the drop target. */
export function watchWindowDrags(target: Window, handlers: WindowDragHandlers): () => void {
  // dragenter and dragleave fire for every element crossed; the drag has left
  // the window when every enter has been matched by a leave.
  let depth = 0;

  const over = (event: DragEvent) => {
    const transfer = event.dataTransfer;
    if (!holdsFiles(transfer)) return;
    event.preventDefault();
    transfer.dropEffect = "copy";
    dropTarget.set(handlers.targetFor(holdsImage(transfer)));
  };
  const enter = (event: DragEvent) => {
    if (!holdsFiles(event.dataTransfer)) return;
    depth += 1;
    over(event);
  };
  const leave = (event: DragEvent) => {
    if (!holdsFiles(event.dataTransfer)) return;
    depth = Math.max(0, depth - 1);
    if (depth === 0) dropTarget.set("none");
  };
  const drop = (event: DragEvent) => {
    depth = 0;
    dropTarget.set("none");
    const transfer = event.dataTransfer;
    if (!holdsFiles(transfer)) return;
    event.preventDefault();
    const files = Array.from(transfer.files ?? []);
    if (files.length > 0) handlers.drop(files);
  };

  const listeners = [
    ["dragenter", enter],
    ["dragover", over],
    ["dragleave", leave],
    ["drop", drop],
  ] as const;
  for (const [name, listener] of listeners) target.addEventListener(name, listener);
  return () => {
    for (const [name, listener] of listeners) target.removeEventListener(name, listener);
    dropTarget.set("none");
  };
}
