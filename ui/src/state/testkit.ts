// Test helpers for the state: a fake page service whose members answer what
// a test scripts and record their calls, sample boot records, and a map storage.

import { PRODUCT_VERSION } from "../product";
import type { AccountsView, BootInfo, Config, EventHandlers, Service } from "../service/types";
import { readPreviewFlags, type PreviewFlags } from "../service/preview-flags";
import type { AppDeps } from "./appStore";
import type { LookHooks } from "./lookHooks";
import type { KeyValueStorage } from "./storage";

type Member = Exclude<keyof Service, "subscribe" | "pageReady">;
type Answer = (...args: never[]) => unknown;

export interface FakeService {
  service: Service;
  calls: Array<{ member: string; args: unknown[] }>;
  callsOf(member: string): unknown[][];
  /** Scripts a member's answer; an unscripted member answers null. */
  answer(member: Member, answer: Answer): void;
  handlers(): EventHandlers;
}

export function fakeService(): FakeService {
  const calls: FakeService["calls"] = [];
  const answers = new Map<string, Answer>();
  let subscribed: EventHandlers | null = null;
  const service = new Proxy({} as Service, {
    get(_target, member: string) {
      if (member === "then") return undefined;
      if (member === "subscribe") return (handlers: EventHandlers) => (subscribed = handlers);
      if (member === "pageReady") return () => calls.push({ member, args: [] });
      return (...args: unknown[]) => {
        calls.push({ member, args });
        const answer = answers.get(member);
        try {
          return Promise.resolve(answer ? (answer as (...a: unknown[]) => unknown)(...args) : null);
        } catch (failure) {
          return Promise.reject(failure);
        }
      };
    },
  });
  return {
    service,
    calls,
    callsOf: (member) => calls.filter((call) => call.member === member).map((call) => call.args),
    answer: (member, answer) => answers.set(member, answer),
    handlers() {
      if (!subscribed) throw new Error("not subscribed");
      return subscribed;
    },
  };
}

/** A promise whose settling the test decides. */
export function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (failure: unknown) => void;
  const promise = new Promise<T>((ok, fail) => {
    resolve = ok;
    reject = fail;
  });
  return { promise, resolve, reject };
}

export const sampleConfig: Config = {
  gameWindowTitle: "",
  memoryGb: 4,
  themeId: 0,
  glassStrength: 100,
  language: "en_us",
  gameRoot: "",
  gameChannel: "stable",
  launcherChannel: "stable",
  avatarAction: "idle",
  windowWidth: 0,
  windowHeight: 0,
  fullscreen: false,
  jvmArgs: "",
  sceneDaylight: true,
  backdropFootX: 0.5,
  backdropFootY: 0.8,
  lowSpec: false,
  capeAccent: true,
  siteScene: true,
};

export const steve: AccountsView = {
  current: "Steve",
  accounts: [
    { name: "Steve", type: "MICROSOFT", state: "online", skin: null, head: null },
    { name: "Alex", type: "OFFLINE", state: "online", skin: "alex-skin", head: "alex-head" },
  ],
  storageFailure: false,
};

export const noAccounts: AccountsView = { current: null, accounts: [], storageFailure: false };

export function sampleBoot(patch: Partial<BootInfo> = {}): BootInfo {
  return {
    version: PRODUCT_VERSION,
    launcherBuildChannel: "stable",
    platform: "linux-x64",
    config: sampleConfig,
    gameRoot: "/games/tesk",
    defaultRoot: "/games/tesk",
    rootOverridden: false,
    accounts: steve,
    launch: null,
    logs: [],
    session: null,
    updateLater: false,
    ...patch,
  };
}

export function mapStorage(initial: Record<string, string> = {}): KeyValueStorage & { map: Map<string, string> } {
  const map = new Map(Object.entries(initial));
  return { map, getItem: (key) => map.get(key) ?? null, setItem: (key, value) => void map.set(key, value) };
}

export function recordingLook(): LookHooks & { lowSpec: boolean[]; report: ((fps: number) => void) | null } {
  const look = {
    lowSpec: [] as boolean[],
    report: null as ((fps: number) => void) | null,
    setLowSpec: (on: boolean) => void look.lowSpec.push(on),
    fpsProbe: (report: (fps: number) => void) => {
      look.report = report;
      return () => {};
    },
    pixelSwap: (_theme: string, _x: number, _y: number, done: () => void) => done(),
  };
  return look;
}

export function flags(query = ""): PreviewFlags {
  return readPreviewFlags(query);
}

export function appDeps(fake: FakeService, patch: Partial<AppDeps> = {}): AppDeps {
  return {
    service: fake.service,
    boot: sampleBoot(),
    assets: { defaultSkin: "default-skin", defaultHead: "default-head" },
    flags: flags(),
    storage: mapStorage(),
    look: recordingLook(),
    browserLanguage: "en-US",
    reducedMotion: false,
    events: new EventTarget(),
    fadeOutPage: () => {},
    returnToPage: () => {},
    ...patch,
  };
}

/** Lets pending promise callbacks run (under fake timers too). */
export async function settle(): Promise<void> {
  for (let i = 0; i < 10; i++) await Promise.resolve();
}
