// The wardrobe's cards and the pieces around them: shelves, pictures, the
// add card, the quota pips and the lettered title.

import { useEffect, useLayoutEffect, useRef, useState, type CSSProperties, type PointerEvent, type ReactNode } from "react";
import { useStill } from "../controls";
import type { CapeItem } from "../service/types";
import { useApp } from "../state";
import { capeFront, capeFrontRect, skinFront } from "./card-pictures";
import { Glyph, type ToolGlyph } from "./glyphs";
import { useCapes } from "./state/WardrobeProvider";
import { draftKey } from "./state/cape-view";
import { replayAnimation } from "../effects/replayed-animation";

const stagger = (order: number): CSSProperties => ({ "--i": Math.min(order, 20) }) as CSSProperties;

/** The pointer tilt: the card's variables follow the pointer, and leave with it. */
function tiltHandlers(still: boolean) {
  if (still) return {};
  return {
    onPointerMove(event: PointerEvent<HTMLElement>) {
      const card = event.currentTarget;
      const box = card.getBoundingClientRect();
      const scale = box.width / (card.offsetWidth || box.width) || 1;
      card.style.setProperty("--tx", ((event.clientX - box.left) / box.width - 0.5).toFixed(3));
      card.style.setProperty("--ty", ((event.clientY - box.top) / box.height - 0.5).toFixed(3));
      const art = card.querySelector<HTMLElement>(".cape-art");
      const artBox = (art ?? card).getBoundingClientRect();
      card.style.setProperty("--gx", `${((event.clientX - artBox.left) / scale).toFixed(1)}px`);
      card.style.setProperty("--gy", `${((event.clientY - artBox.top) / scale).toFixed(1)}px`);
    },
    onPointerLeave(event: PointerEvent<HTMLElement>) {
      for (const name of ["--tx", "--ty", "--gx", "--gy"]) event.currentTarget.style.removeProperty(name);
    },
  };
}

/** A titled grid of four columns; cards that move glide to their new place. */
export function ShelfSection({ title, aside, children }: { title: string; aside?: ReactNode; children: ReactNode }) {
  const grid = useRef<HTMLDivElement>(null);
  const places = useRef(new Map<Element, DOMRect>());
  const still = useStill();
  useLayoutEffect(() => {
    const element = grid.current;
    if (!element) return;
    const next = new Map<Element, DOMRect>();
    for (const card of element.children) {
      const box = card.getBoundingClientRect();
      next.set(card, box);
      const old = places.current.get(card);
      if (!still && old && (old.left !== box.left || old.top !== box.top) && card instanceof HTMLElement)
        replayAnimation(card, "glide", [{ translate: `${old.left - box.left}px ${old.top - box.top}px` }, { translate: "0 0" }], {
          duration: 440,
          easing: "cubic-bezier(.2, .78, .2, 1)",
        });
    }
    places.current = next;
  });
  return (
    <section className="shelf">
      <header className="shelf-head">
        <h3>{title}</h3>
        {aside !== undefined && <span className="shelf-aside">{aside}</span>}
      </header>
      <div className="shelf-grid" ref={grid}>
        {children}
      </div>
    </section>
  );
}

/** Plays an animated strip's front face in a canvas over the picture. */
function StripPlayer({ src, animation }: { src: string; animation: NonNullable<CapeItem["animation"]> }) {
  const canvas = useRef<HTMLCanvasElement>(null);
  useEffect(() => {
    let stopped = false;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const image = new Image();
    image.src = src;
    image.decode().then(
      () => {
        const s = animation.frameWidth / 64;
        const rect = capeFrontRect(s);
        const target = canvas.current;
        const context = target?.getContext("2d");
        if (!target || !context || stopped) return;
        target.width = Math.round(rect.width);
        target.height = Math.round(rect.height);
        context.imageSmoothingEnabled = s > 1;
        const draw = (frame: number) => {
          if (stopped) return;
          context.clearRect(0, 0, target.width, target.height);
          context.drawImage(image, rect.x, frame * animation.frameHeight + rect.y, rect.width, rect.height, 0, 0, target.width, target.height);
          timer = setTimeout(() => draw((frame + 1) % animation.frames), (animation.delays[frame] ?? 10) * 10);
        };
        draw(0);
      },
      () => undefined,
    );
    return () => {
      stopped = true;
      clearTimeout(timer);
    };
  }, [src, animation]);
  return <canvas className="cape-art-play" ref={canvas} aria-hidden="true" />;
}

export function CapeArt({ item, playing }: { item: CapeItem; playing: boolean }) {
  const { capeImage } = useCapes();
  const still = useStill();
  const [picture, setPicture] = useState<{ of: string; front: string | null; full: string | null } | null>(null);
  const version = `${item.key}@${item.version}`;
  useEffect(() => {
    if (!item.hasImage) return;
    let current = true;
    void (async () => {
      const full = await capeImage(item);
      const front = full ? await capeFront(full, item.animation?.frameWidth ?? null).catch(() => null) : null;
      if (current) setPicture({ of: version, front, full: front ? full : null });
    })();
    return () => {
      current = false;
    };
  // eslint-disable-next-line react-hooks/exhaustive-deps -- a picture is loaded for a new cape version, not for a new object of the same
  }, [version, item.hasImage]);
  const shown = picture?.of === version ? picture : null;
  const ready = item.hasImage && shown?.front;
  const state = ready ? "" : item.blocked ? " blocked" : item.hasImage && !shown ? " waiting" : " empty";
  const pixelated = (item.animation?.frameWidth ?? 64) <= 64;
  return (
    <span className={`cape-art${state}${pixelated ? " pixelated" : ""}`}>
      {ready && <img src={shown.front!} alt="" draggable={false} />}
      {ready && playing && item.animation && !still && shown.full && <StripPlayer src={shown.full} animation={item.animation} />}
      {ready && !item.wearable && item.key !== draftKey && (
        <span className="art-mark">
          <Glyph name="lock" />
        </span>
      )}
      {!item.hasImage && item.group === "animated" && !item.blocked && (
        <span className="art-mark">
          <Glyph name="plus" />
        </span>
      )}
      <span className="art-glare" aria-hidden="true" />
    </span>
  );
}

export interface CapeCardProps {
  item: CapeItem;
  label: string;
  on: boolean;
  worn: boolean;
  order: number;
  onPick: () => void;
}

export function CapeCard({ item, label, on, worn, order, onPick }: CapeCardProps) {
  const { t } = useApp();
  const still = useStill();
  const [hovered, setHovered] = useState(false);
  const draft = item.key === draftKey;
  const off = item.hasImage && !item.wearable && !draft;
  const classes = ["cape-card", on && "on", off && "off", draft && "draft"].filter(Boolean).join(" ");
  const tilt = tiltHandlers(still);
  return (
    <button
      type="button"
      className={classes}
      data-cape={item.key}
      title={label}
      aria-pressed={on}
      style={stagger(order)}
      onClick={onPick}
      onPointerEnter={() => setHovered(true)}
      onPointerMove={tilt.onPointerMove}
      onPointerLeave={(event) => {
        setHovered(false);
        tilt.onPointerLeave?.(event);
      }}
    >
      <CapeArt item={item} playing={hovered || on} />
      <span className="card-label">{label}</span>
      {draft ? (
        <span className="card-tag accent">{t("cape.notUploaded")}</span>
      ) : (
        item.group === "animated" && <span className="card-tag">{t("cape.animatedTag")}</span>
      )}
      {worn && (
        <span className="card-worn" title={t("cape.wornNow")}>
          <WornCheck />
        </span>
      )}
    </button>
  );
}

function WornCheck() {
  return (
    <svg viewBox="0 0 16 16" aria-hidden="true">
      <path d="M4 8.5l2.6 2.5L12 5.5" fill="none" stroke="currentColor" strokeWidth="2" strokeLinecap="round" strokeLinejoin="round" />
    </svg>
  );
}

export interface SkinCardProps {
  id: string;
  name: string;
  src: string | null;
  slim: boolean;
  on: boolean;
  worn: boolean;
  order: number;
  onPick: () => void;
}

export function SkinCard({ id, name, src, slim, on, worn, order, onPick }: SkinCardProps) {
  const { t } = useApp();
  const still = useStill();
  const [front, setFront] = useState<{ of: string; url: string | null } | null>(null);
  const of = `${slim}:${src}`;
  useEffect(() => {
    if (!src) return;
    let current = true;
    skinFront(src, slim).then(
      (url) => current && setFront({ of, url }),
      () => current && setFront({ of, url: null }),
    );
    return () => {
      current = false;
    };
  }, [of, slim, src]);
  const shown = front?.of === of ? front.url : null;
  const tilt = tiltHandlers(still);
  return (
    <button
      type="button"
      className={on ? "cape-card skin-card on" : "cape-card skin-card"}
      data-skin={id}
      title={name}
      aria-pressed={on}
      style={stagger(order)}
      onClick={onPick}
      {...tilt}
    >
      <span className={shown ? "cape-art pixelated" : front?.of === of ? "cape-art empty" : "cape-art waiting"}>
        {shown && <img src={shown} alt="" draggable={false} />}
        <span className="art-glare" aria-hidden="true" />
      </span>
      <span className="card-label">{name}</span>
      {slim && <span className="card-tag">{t("skin.slim")}</span>}
      {worn && (
        <span className="card-worn" title={t("skin.wornNow")}>
          <WornCheck />
        </span>
      )}
    </button>
  );
}

export interface AddCardProps {
  label: string;
  hint: string;
  glyph: ToolGlyph;
  closed?: boolean;
  order: number;
  onPress?: () => void;
  id?: string;
  inactive?: boolean;
}

export function AddCard({ label, hint, glyph, closed = false, order, onPress, id, inactive = false }: AddCardProps) {
  return (
    <button
      type="button"
      id={id}
      className={closed ? "cape-card add-card closed" : "cape-card add-card"}
      title={hint}
      disabled={closed || inactive}
      aria-disabled={closed || inactive}
      style={stagger(order)}
      onClick={() => {
        if (!closed && !inactive) onPress?.();
      }}
    >
      <span className="cape-art empty">
        <span className="art-mark">
          <Glyph name={glyph} />
        </span>
      </span>
      <span className="card-label">{label}</span>
    </button>
  );
}

export function QuotaPips({ used, limit, hint }: { used: number; limit: number; hint: string }) {
  const count = Math.min(Math.max(limit, used), 12);
  return (
    <span className="quota-pips" title={hint}>
      <span className="pips" aria-hidden="true">
        {Array.from({ length: count }, (_, i) => (
          <span key={i} className={i >= limit ? "pip over" : i < used ? "pip on" : "pip"} />
        ))}
      </span>
      <span className="pips-count">
        {used} / {limit}
      </span>
    </span>
  );
}

const segmenter = typeof Intl !== "undefined" && "Segmenter" in Intl ? new Intl.Segmenter(undefined, { granularity: "grapheme" }) : null;

export function graphemes(text: string): string[] {
  if (!segmenter) return Array.from(text);
  return Array.from(segmenter.segment(text), (part) => part.segment);
}

export function LetterTitle({ name }: { name: string }) {
  return (
    <h2 className="letter-title" aria-label={name}>
      {graphemes(name).map((letter, i) => (
        <span key={`${i}:${letter}`} className="letter" aria-hidden="true" style={{ "--i": Math.min(i, 14) } as CSSProperties}>
          {letter === " " ? "\u00a0" : letter}
        </span>
      ))}
    </h2>
  );
}
