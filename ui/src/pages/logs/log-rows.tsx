// The drawn rows of the log box. Each row keeps its key while older lines
// leave the front of the kept list, and a row already drawn is not drawn
// again when others come or go: a stream of lines costs the page its newly
// drawn rows only.

import { memo, useState } from "react";
import type { LogLine } from "../../service/types";
import type { TextFunction } from "../../texts";
import { shownLogLine } from "./log-line";
import type { RowSpan } from "./row-window";

/** A key for each line object, the same for as long as it is kept. */
export function lineKeys(): (line: LogLine) => number {
  const keys = new WeakMap<LogLine, number>();
  let next = 0;
  return (line) => {
    let key = keys.get(line);
    if (key === undefined) {
      key = next++;
      keys.set(line, key);
    }
    return key;
  };
}

const LogRow = memo(function LogRow({ line, t }: { line: LogLine; t: TextFunction }) {
  const shown = shownLogLine(t, line.text);
  return <div className={shown.failure ? `${line.cls} failure` : line.cls}>{shown.text}</div>;
});

export function LogRows({ lines, span, t }: { lines: readonly LogLine[]; span: RowSpan; t: TextFunction }) {
  const [keyOf] = useState(lineKeys);
  return lines.slice(span.from, span.to).map((line) => <LogRow key={keyOf(line)} line={line} t={t} />);
}
