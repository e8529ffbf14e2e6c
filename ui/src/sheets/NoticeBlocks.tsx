// An announcement's content blocks and rich text, drawn as React elements and
// text nodes only: nothing in an announcement is ever read as markup.

import { useEffect, useState, type ReactNode } from "react";
import { useApp } from "../state";
import { noticeImageWidth } from "./rules";

type Loose = Record<string, unknown>;

function isRecord(value: unknown): value is Loose {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

function marked(record: Loose, mark: "bold" | "italic"): boolean {
  if (record[mark] === true) return true;
  const marks = record.marks;
  if (!Array.isArray(marks)) return false;
  return marks.some((entry) => entry === mark || (isRecord(entry) && entry.type === mark));
}

/** Rich text: a text, a list of rich texts, or a record with its text, children or content and its marks. */
export function RichText({ value }: { value: unknown }): ReactNode {
  if (typeof value === "string") return value;
  if (Array.isArray(value)) return value.map((part, index) => <RichText key={index} value={part} />);
  if (!isRecord(value)) return null;
  const inner = value.text ?? value.children ?? value.content;
  let drawn: ReactNode = <RichText value={inner} />;
  if (marked(value, "italic")) drawn = <em>{drawn}</em>;
  if (marked(value, "bold")) drawn = <strong>{drawn}</strong>;
  return drawn;
}

function present(value: unknown): boolean {
  return value !== undefined && value !== null && value !== "";
}

function NoticeImage({ noticeId, block }: { noticeId: string | number; block: Loose }) {
  const { service } = useApp();
  const imageId = typeof block.imageId === "string" ? block.imageId : String(block.imageId ?? "");
  const [picture, setPicture] = useState<string | null>(null);

  useEffect(() => {
    let current = true;
    setPicture(null);
    service.announcementImage(noticeId, imageId).then(
      (url) => {
        // Only a picture carried in the reply itself is shown.
        if (current && typeof url === "string" && url.startsWith("data:image/")) setPicture(url);
      },
      () => {},
    );
    return () => {
      current = false;
    };
  }, [service, noticeId, imageId]);

  const align = typeof block.align === "string" && block.align !== "" ? block.align : "center";
  const alt = typeof block.alt === "string" ? block.alt : "";
  return (
    <figure className={`notice-img ${align}`} style={{ width: `${noticeImageWidth(block.width)}%` }}>
      {picture ? <img src={picture} alt={alt} /> : <div className="notice-img-wait" aria-busy="true" />}
      {present(block.caption) ? (
        <figcaption>
          <RichText value={block.caption} />
        </figcaption>
      ) : null}
    </figure>
  );
}

function NoticeBlock({ noticeId, block }: { noticeId: string | number; block: unknown }): ReactNode {
  if (!isRecord(block)) return null;
  switch (block.type) {
    case "paragraph":
      return (
        <p>
          <RichText value={block.text} />
        </p>
      );
    case "quote":
      return (
        <blockquote>
          <RichText value={block.text} />
        </blockquote>
      );
    case "heading":
      return (
        <h4>
          <RichText value={block.text} />
        </h4>
      );
    case "list": {
      const items = Array.isArray(block.items) ? block.items : [];
      const rows = items.map((item, index) => (
        <li key={index}>
          <RichText value={item} />
        </li>
      ));
      return block.style === "ordered" ? <ol>{rows}</ol> : <ul>{rows}</ul>;
    }
    case "divider":
      return <hr />;
    case "image":
      return <NoticeImage noticeId={noticeId} block={block} />;
    default: {
      const lead = present(block.text) ? block.text : block.title;
      return (
        <>
          {present(lead) ? (
            <p>
              <RichText value={lead} />
            </p>
          ) : null}
          {Array.isArray(block.children) ? <NoticeBlocks noticeId={noticeId} blocks={block.children} /> : null}
        </>
      );
    }
  }
}

export function NoticeBlocks({ noticeId, blocks }: { noticeId: string | number; blocks: readonly unknown[] }) {
  return (
    <>
      {blocks.map((block, index) => (
        <NoticeBlock key={index} noticeId={noticeId} block={block} />
      ))}
    </>
  );
}
