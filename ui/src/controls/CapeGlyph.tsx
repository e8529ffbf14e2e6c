// A small outline of a cape: a collar bar and a body that flares to a notched hem.

export function CapeGlyph() {
  return (
    <svg className="cape-glyph" viewBox="0 0 16 20" aria-hidden="true" focusable="false">
      <path d="M2.5 2.5h11" />
      <path d="M4.2 4.5h7.6l1.7 13-2.8-1.2L8 17.6l-2.7-1.3-2.8 1.2z" />
    </svg>
  );
}
