// The thin right-pointing angle drawn from the page's shared "#chev" symbol.

export function Chevron() {
  return (
    <svg className="chev" viewBox="0 0 8 14" aria-hidden="true" focusable="false">
      <use href="#chev" />
    </svg>
  );
}
