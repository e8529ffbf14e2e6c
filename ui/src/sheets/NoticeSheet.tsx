// "Announcement": the chosen announcement's title and content, a way to its
// page on the web site, and its dismissal when the sheet closes. The notice is
// dismissed as the sheet starts to leave, so the card keeps drawing it meanwhile.

import { useRef } from "react";
import { Icon } from "../controls";
import { useApp, useExtras } from "../state";
import { NoticeBlocks } from "./NoticeBlocks";
import { Sheet } from "./Sheet";
import { announcementPageUrl } from "./site";

function NoticeContent() {
  const { t, service, closeSheet, showError } = useApp();
  const { notice: current } = useExtras();
  const kept = useRef(current);
  if (current) kept.current = current;
  const notice = kept.current;
  if (!notice) return null;
  const blocks: unknown[] = Array.isArray(notice.blocks) ? notice.blocks : [];
  const text = [notice.body, notice.summary].find((part) => typeof part === "string" && part !== "");
  return (
    <>
      <h3 className="notice-heading">{typeof notice.title === "string" ? notice.title : ""}</h3>
      <div className="notice-text" data-select="">
        {blocks.length > 0 ? <NoticeBlocks noticeId={notice.id} blocks={blocks} /> : text ? <p>{text}</p> : null}
      </div>
      <div className="sheet-actions">
        <button type="button" className="sbtn" onClick={() => service.openUrl(announcementPageUrl(notice.id)).catch(showError)}>
          {t("notice.website")}
          <Icon name="external" />
        </button>
        <button type="button" className="sbtn primary" onClick={closeSheet}>
          {t("notice.ok")}
        </button>
      </div>
    </>
  );
}

export function NoticeSheet() {
  const { dismissNotice } = useExtras();
  return (
    <Sheet name="notice" width={580} title="notice.title" onClose={dismissNotice}>
      <NoticeContent />
    </Sheet>
  );
}
