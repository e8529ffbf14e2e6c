// The game's "§" formatting codes in server texts: the text is cut at every
// "§"; each later piece starts with its code (any case). A colour code sets
// that colour alone, l/o/n/m add bold/italic/underline/strike-through, r
// clears the style, and any other code is dropped with the style kept.

export interface TextStyle {
  color?: string;
  bold?: boolean;
  italic?: boolean;
  underline?: boolean;
  strike?: boolean;
}

export interface StyledRun {
  text: string;
  style: TextStyle;
}

export const formattingColors: Readonly<Record<string, string>> = {
  "0": "#000000",
  "1": "#0000aa",
  "2": "#00aa00",
  "3": "#00aaaa",
  "4": "#aa0000",
  "5": "#aa00aa",
  "6": "#ffaa00",
  "7": "#aaaaaa",
  "8": "#555555",
  "9": "#5555ff",
  a: "#55ff55",
  b: "#55ffff",
  c: "#ff5555",
  d: "#ff55ff",
  e: "#ffff55",
  f: "#ffffff",
};

const addedBy: Readonly<Record<string, keyof Omit<TextStyle, "color">>> = {
  l: "bold",
  o: "italic",
  n: "underline",
  m: "strike",
};

function restyle(style: TextStyle, code: string): TextStyle {
  const color = formattingColors[code];
  if (color) return { color };
  if (code === "r") return {};
  const added = addedBy[code];
  return added ? { ...style, [added]: true } : style;
}

/** The runs of text with their styles; runs without text are left out. */
export function formattedRuns(text: string): StyledRun[] {
  const [first, ...pieces] = text.split("§");
  const runs: StyledRun[] = [];
  if (first) runs.push({ text: first, style: {} });
  let style: TextStyle = {};
  for (const piece of pieces) {
    if (!piece) continue;
    const [code] = Array.from(piece);
    style = restyle(style, code.toLowerCase());
    const rest = piece.slice(code.length);
    if (rest) runs.push({ text: rest, style });
  }
  return runs;
}
