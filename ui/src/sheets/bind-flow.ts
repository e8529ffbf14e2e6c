// The link flow behind the "bind" sheet: it restarts each time the sheet
// opens, runs one request at a time, keeps link failures inside the sheet and
// finishes once per opening.

import { useCallback, useEffect, useRef, useState } from "react";
import { failureCode } from "../service/failure";
import type { BindAnswer } from "../service/types";
import { useApp, useExtras } from "../state";
import { errorText } from "../texts";
import { linkCodeComplete } from "./rules";

export type BindStage = "starting" | "form" | "unsupported" | "failed" | "done";
export type BindTab = "site" | "code";

export interface BindFlow {
  stage: BindStage;
  /** The error text of a failed start. */
  failure: string;
  tab: BindTab;
  code: string;
  /** The account hint of a previewed link code, null before the preview. */
  preview: string | null;
  formError: string | null;
  busy: boolean;
  siteOpen: boolean;
  result: Partial<BindAnswer> | null;
  chooseTab(tab: BindTab): void;
  typeCode(code: string): void;
  openSite(register: boolean): void;
  cancelSite(): void;
  previewCode(): void;
  forgetPreview(): void;
  confirmCode(): void;
  /** The sheet's on-close: cancels an unfinished link at once. */
  close(): void;
  /** The sheet's on-closed, once it is hidden: resets the form. */
  closed(): void;
}

export function useBindFlow(open: boolean): BindFlow {
  const { service, t } = useApp();
  const { linked } = useExtras();
  const [stage, setStage] = useState<BindStage>("starting");
  const [failure, setFailure] = useState("");
  const [tab, setTab] = useState<BindTab>("site");
  const [code, setCode] = useState("");
  const [preview, setPreview] = useState<string | null>(null);
  const [formError, setFormError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const [siteOpen, setSiteOpen] = useState(false);
  const [result, setResult] = useState<Partial<BindAnswer> | null>(null);
  // Each opening is one generation; replies of an earlier one are dropped.
  const generation = useRef(0);
  const running = useRef(false);
  const finished = useRef(false);

  const finish = useCallback(
    (answer: Partial<BindAnswer> | null) => {
      if (finished.current) return;
      finished.current = true;
      setResult(answer);
      setStage("done");
      linked(answer);
    },
    [linked],
  );

  useEffect(() => {
    if (!open) return;
    const current = ++generation.current;
    finished.current = false;
    setStage("starting");
    setFormError(null);
    service.bindBegin().then(
      (answer) => {
        if (current !== generation.current) return;
        if (answer?.state === "linked") finish({ linked: true });
        else setStage(answer?.state === "unsupported" ? "unsupported" : "form");
      },
      (failed: unknown) => {
        if (current !== generation.current) return;
        setFailure(errorText(t, failed));
        setStage("failed");
      },
    );
    // Only an opening restarts the flow; a language change leaves it alone.
  // eslint-disable-next-line react-hooks/exhaustive-deps -- only an opening restarts the flow
  }, [open]);

  /** One link request: only when none runs; its failure becomes the form error. */
  const request = async <T>(send: () => Promise<T>, onReply: (reply: T) => void, opensSite = false) => {
    if (running.current) return;
    const current = generation.current;
    running.current = true;
    setBusy(true);
    setFormError(null);
    if (opensSite) setSiteOpen(true);
    try {
      const reply = await send();
      if (current === generation.current) onReply(reply);
    } catch (failed) {
      if (current !== generation.current) return;
      const code = failureCode(failed);
      if (code === "bind.siteClosed") return;
      if (code === "bind.closed") await service.bindBegin().catch(() => null);
      if (current === generation.current) setFormError(errorText(t, failed));
    } finally {
      if (current === generation.current) {
        running.current = false;
        setBusy(false);
        setSiteOpen(false);
      }
    }
  };

  return {
    stage,
    failure,
    tab,
    code,
    preview,
    formError,
    busy,
    siteOpen,
    result,
    chooseTab(next) {
      if (running.current || next === tab) return;
      setTab(next);
      setFormError(null);
    },
    typeCode: (typed) => setCode(typed.toUpperCase()),
    openSite(register) {
      void request(() => service.bindSite(register), finish, true);
    },
    cancelSite() {
      service.bindSiteCancel().catch(() => null);
    },
    previewCode() {
      if (running.current) return;
      if (!linkCodeComplete(code)) {
        setFormError(errorText(t, { code: "bind.linkCodeInvalid", detail: null }));
        return;
      }
      void request(
        () => service.bindCodePreview(code),
        (answer) => setPreview(typeof answer?.accountHint === "string" ? answer.accountHint : ""),
      );
    },
    forgetPreview() {
      if (running.current) return;
      setPreview(null);
      setFormError(null);
    },
    confirmCode() {
      void request(() => service.bindCodeConfirm(), finish);
    },
    close() {
      generation.current += 1;
      if (!finished.current) service.bindCancel().catch(() => null);
      finished.current = false;
    },
    closed() {
      running.current = false;
      setBusy(false);
      setSiteOpen(false);
      setTab("site");
      setCode("");
      setPreview(null);
      setFormError(null);
      setResult(null);
    },
  };
}
