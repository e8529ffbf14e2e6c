// The rename input of both stages: focused and selected when it appears;
// Enter or leaving the field commits, Escape cancels without reaching the
// page's own Escape.

import { useLayoutEffect, useRef, useState } from "react";

export interface RenameFieldProps {
  id: string;
  label: string;
  initial: string;
  maxLength: number;
  disabled?: boolean;
  onCommit: (text: string) => void;
  onCancel: () => void;
}

export function RenameField({ id, label, initial, maxLength, disabled, onCommit, onCancel }: RenameFieldProps) {
  const [text, setText] = useState(initial);
  const input = useRef<HTMLInputElement>(null);
  const escaped = useRef(false);
  useLayoutEffect(() => {
    input.current?.focus();
    input.current?.select();
  }, []);
  return (
    <input
      ref={input}
      id={id}
      className="studio-input"
      aria-label={label}
      value={text}
      maxLength={maxLength}
      disabled={disabled}
      onChange={(event) => setText(event.target.value)}
      onKeyDown={(event) => {
        if (event.nativeEvent.isComposing) return;
        if (event.key === "Enter") {
          event.preventDefault();
          onCommit(text);
        } else if (event.key === "Escape") {
          event.preventDefault();
          event.stopPropagation();
          event.nativeEvent.stopImmediatePropagation();
          escaped.current = true;
          onCancel();
        }
      }}
      onBlur={() => {
        if (!escaped.current) onCommit(text);
      }}
    />
  );
}
