// A small grass block in three faces: a green top and two earth sides with a
// fringe of grass, drawn as plain polygons.

export function GrassBlock() {
  return (
    <svg className="grass-block" viewBox="0 0 20 22" aria-hidden="true" focusable="false">
      <path className="gb-top" d="M10 1 19 5.5 10 10 1 5.5z" />
      <path className="gb-left" d="M1 5.5 10 10v11L1 16.5z" />
      <path className="gb-right" d="M19 5.5 10 10v11l9-4.5z" />
      <path className="gb-fringe-l" d="M1 5.5 10 10v3L8 12v1.6l-2-1v-1.3l-2.2-1.1v1.4L1 9.2z" />
      <path className="gb-fringe-r" d="M19 5.5 10 10v3l2.4-1.2v1.5l2.1-1.1v-1.6l2-1v1.3L19 9.2z" />
    </svg>
  );
}
