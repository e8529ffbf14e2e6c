// @vitest-environment happy-dom
import { act, cleanup, render } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { AppProvider } from "../state";
import { deferred, fakeService, flags, sampleBoot, settle } from "../state/testkit";
import { NoticeBlocks, RichText } from "./NoticeBlocks";

afterEach(cleanup);

const hostile = '<img src=x onerror="window.hit=1"><b>bold</b>';

async function draw(blocks: unknown[], answerImage?: () => unknown) {
  const fake = fakeService();
  if (answerImage) fake.answer("announcementImage", answerImage);
  const view = render(
    <AppProvider service={fake.service} boot={sampleBoot()} assets={{ defaultSkin: "s", defaultHead: "h" }} flags={flags("still")}>
      <NoticeBlocks noticeId="n-7" blocks={blocks} />
    </AppProvider>,
  );
  await act(settle);
  return { fake, root: view.container };
}

describe("announcement blocks", () => {
  it("draws markup in every text position as plain text", async () => {
    const { root } = await draw([
      { type: "paragraph", text: hostile },
      { type: "heading", text: [hostile] },
      { type: "list", style: "ordered", items: [hostile, { text: hostile, bold: true }] },
      { type: "quote", text: { content: hostile, marks: ["italic"] } },
      { type: "callout", title: hostile, children: [{ type: "paragraph", text: hostile }] },
    ]);
    expect(root.querySelectorAll("img, b")).toHaveLength(0);
    expect(root.querySelectorAll("p, h4, li, blockquote").length).toBe(7);
    for (const element of root.querySelectorAll("p, h4, li, blockquote")) expect(element.textContent).toBe(hostile);
    expect((window as { hit?: number }).hit).toBeUndefined();
  });

  it("draws lists, dividers and unknown blocks by their kind", async () => {
    const { root } = await draw([
      { type: "list", style: "ordered", items: ["one"] },
      { type: "list", style: "dashes", items: ["two"] },
      { type: "divider" },
      { type: "mystery", text: "lead", title: "ignored", children: [{ type: "divider" }] },
      { type: "mystery" },
      "not a block",
    ]);
    expect([...root.children].map((element) => element.tagName)).toEqual(["OL", "UL", "HR", "P", "HR"]);
    expect(root.querySelector("p")!.textContent).toBe("lead");
  });

  it("marks rich text bold and italic by flags or marks, and skips what is not text", () => {
    const { container } = render(
      <p>
        <RichText
          value={[
            { text: "a", bold: true },
            { children: ["b"], marks: [{ type: "italic" }] },
            { content: "c", marks: ["bold", "italic"] },
            42,
            null,
            { marks: ["bold"] },
          ]}
        />
      </p>,
    );
    expect(container.innerHTML).toBe("<p><strong>a</strong><em>b</em><strong><em>c</em></strong><strong></strong></p>");
  });

  it("waits for an image with a placeholder, then shows it clamped and aligned", async () => {
    const picture = deferred<string>();
    const { fake, root } = await draw(
      [{ type: "image", imageId: "img-1", width: 10, align: "left", alt: "A cape", caption: "New!" }],
      () => picture.promise,
    );
    const figure = root.querySelector("figure")!;
    expect(figure.className).toBe("notice-img left");
    expect(figure.style.width).toBe("25%");
    expect(figure.querySelector("img")).toBeNull();
    expect(fake.callsOf("announcementImage")).toEqual([["n-7", "img-1"]]);

    await act(async () => {
      picture.resolve("data:image/png;base64,AAAA");
      await settle();
    });
    expect(figure.querySelector("img")!.getAttribute("alt")).toBe("A cape");
    expect(figure.querySelector("figcaption")!.textContent).toBe("New!");
  });

  it("keeps the placeholder when the image fails", async () => {
    const { root } = await draw([{ type: "image", imageId: "x", width: 150 }], () => Promise.reject({ code: "x", detail: null }));
    const figure = root.querySelector("figure")!;
    expect(figure.className).toBe("notice-img center");
    expect(figure.style.width).toBe("100%");
    expect(figure.querySelector(".notice-img-wait")).not.toBeNull();
  });
});
