// A server text drawn with the game's "§" formatting codes.

import type { CSSProperties } from "react";
import { formattedRuns, type TextStyle } from "./formatting-codes";

function cssOf(style: TextStyle): CSSProperties | undefined {
  const lines = [style.underline && "underline", style.strike && "line-through"].filter(Boolean).join(" ");
  const css: CSSProperties = {};
  if (style.color) css.color = style.color;
  if (style.bold) css.fontWeight = 600;
  if (style.italic) css.fontStyle = "italic";
  if (lines) css.textDecoration = lines;
  return Object.keys(css).length ? css : undefined;
}

export function FormattedText({ text }: { text: string }) {
  const runs = formattedRuns(text);
  return (
    <span className="motd">
      {runs.length === 0
        ? "\u00a0"
        : runs.map((run, index) => {
            const css = cssOf(run.style);
            return css ? (
              <span key={index} style={css}>
                {run.text}
              </span>
            ) : (
              run.text
            );
          })}
    </span>
  );
}
