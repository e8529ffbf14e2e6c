// A whole-number field for a window side: shows the stored number (empty for
// 0), keeps only digits while typing, and commits on leaving or on Enter.

import { useEffect, useState } from "react";
import { committedSize, shownSize, sizeDigits } from "./field-rules";

export interface NumberFieldProps {
  value: number;
  label: string;
  placeholder?: string;
  onCommit: (value: number) => void;
}

export function NumberField({ value, label, placeholder, onCommit }: NumberFieldProps) {
  const [text, setText] = useState(shownSize(value));
  useEffect(() => setText(shownSize(value)), [value]);

  const commit = () => {
    const next = committedSize(text);
    setText(shownSize(next));
    if (next !== value) onCommit(next);
  };

  return (
    <input
      className="num-field"
      type="text"
      inputMode="numeric"
      aria-label={label}
      placeholder={placeholder}
      value={text}
      onChange={(event) => setText(sizeDigits(event.target.value))}
      onBlur={commit}
      onKeyDown={(event) => {
        if (event.key === "Enter") commit();
      }}
    />
  );
}
