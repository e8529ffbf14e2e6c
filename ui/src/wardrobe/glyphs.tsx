// The wardrobe's tool glyphs: 24 × 24 line drawings in the text colour.

import type { ReactElement } from "react";

export type ToolGlyph = "edit" | "trash" | "upload" | "download" | "swap" | "close" | "plus" | "lock" | "external";

const paths: Record<ToolGlyph, ReactElement> = {
  edit: <path d="M4 20h4L19 9l-4-4L4 16v4zM13.5 6.5l4 4" />,
  trash: <path d="M4 7h16M9 7V4.5h6V7M6.5 7l1 13h9l1-13M10 11v5.5M14 11v5.5" />,
  upload: <path d="M12 16V4M7 9l5-5 5 5M5 15v4.5h14V15" />,
  download: <path d="M12 4v12M7 11l5 5 5-5M5 15v4.5h14V15" />,
  swap: <path d="M5 8h13M14 4l4 4-4 4M19 16H6M10 12l-4 4 4 4" />,
  close: <path d="M6 6l12 12M18 6L6 18" />,
  plus: <path d="M12 5v14M5 12h14" />,
  lock: <path d="M6 11h12v9H6zM8.5 11V8a3.5 3.5 0 0 1 7 0v3M12 14.5v2.5" />,
  external: <path d="M14 4h6v6M20 4l-9 9M18 14v6H4V6h6" />,
};

export function Glyph({ name, className }: { name: ToolGlyph; className?: string }) {
  return (
    <svg
      className={className ? `glyph ${className}` : "glyph"}
      viewBox="0 0 24 24"
      width="24"
      height="24"
      fill="none"
      stroke="currentColor"
      strokeWidth="1.9"
      strokeLinecap="round"
      strokeLinejoin="round"
      aria-hidden="true"
    >
      {paths[name]}
    </svg>
  );
}

export const toolGlyphs = Object.keys(paths) as ToolGlyph[];
