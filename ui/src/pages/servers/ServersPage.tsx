// The page "servers": the game's own server list with a live ping for every
// entry, adding and (by a second click) removing servers, and joining one.

import { useCallback, useEffect, useRef, useState, type KeyboardEvent } from "react";
import { FormattedText, Icon, SurfaceRim } from "../../controls";
import { PageHead, PageView } from "../../page-parts";
import type { ServerEntry, ServerStatus } from "../../service/types";
import { useApp } from "../../state";
import { formatCount, type TextFunction } from "../../texts";
import { OFFLINE_STATUS, REMOVE_ARM_MS, nameToAdd } from "./server-rules";
import { SignalBars } from "./SignalBars";
import "./servers.css";

const PAGE = "servers";

export function ServersPage() {
  return (
    <PageView name={PAGE}>
      <ServersContent />
    </PageView>
  );
}

type Statuses = Record<string, ServerStatus>;

function ServersContent() {
  const { t, service, shownPage, launch, showError, go, startLaunch, toast } = useApp();
  const shown = shownPage === PAGE;
  const idle = launch.state === "idle";
  const [list, setList] = useState<ServerEntry[] | null>(null);
  const [statuses, setStatuses] = useState<Statuses>({});
  const [name, setName] = useState("");
  const [address, setAddress] = useState("");
  const [armed, setArmed] = useState<string | null>(null);
  // Answers of an earlier round of pings must not fill in a newer one.
  const round = useRef(0);
  const armTimer = useRef<ReturnType<typeof setTimeout> | null>(null);

  const store = useCallback((forRound: number, pinged: string, status: ServerStatus) => {
    if (round.current === forRound) setStatuses((current) => ({ ...current, [pinged]: status }));
  }, []);

  const ping = useCallback(
    (addresses: string[], forRound: number) => {
      for (const each of addresses)
        service.serverPing(each).then(
          (status) => store(forRound, each, status),
          () => store(forRound, each, OFFLINE_STATUS),
        );
    },
    [service, store],
  );

  const pingAll = useCallback(
    (entries: ServerEntry[]) => {
      const forRound = ++round.current;
      setStatuses({});
      ping(
        entries.map((entry) => entry.address),
        forRound,
      );
    },
    [ping],
  );

  useEffect(() => {
    if (!shown) return;
    let current = true;
    service.serverList().then(
      (answer) => {
        if (!current) return;
        const entries = Array.isArray(answer) ? answer : [];
        setList(entries);
        pingAll(entries);
      },
      (failure) => current && showError(failure),
    );
    return () => {
      current = false;
    };
  }, [shown, service, pingAll, showError]);

  useEffect(
    () => () => {
      if (armTimer.current) clearTimeout(armTimer.current);
    },
    [],
  );

  const arm = (target: string | null) => {
    if (armTimer.current) clearTimeout(armTimer.current);
    armTimer.current = target === null ? null : setTimeout(() => setArmed(null), REMOVE_ARM_MS);
    setArmed(target);
  };

  const remove = (target: string) => {
    if (armed !== target) {
      arm(target);
      return;
    }
    arm(null);
    service.serverRemove(target).then(setList, showError);
  };

  const add = () => {
    const trimmed = address.trim();
    if (!trimmed) return;
    service.serverAdd(nameToAdd(name, address), trimmed).then((entries) => {
      setList(entries);
      setName("");
      setAddress("");
      const last = entries[entries.length - 1];
      if (last) ping([last.address], round.current);
    }, showError);
  };

  const join = (entry: ServerEntry) => {
    if (!idle) return;
    go("home");
    startLaunch(entry.address);
    toast(t("servers.joining", entry.name));
  };

  const onAddressKey = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === "Enter") add();
  };

  return (
    <div className="servers-page">
      <PageHead title={t("servers.title")} count={list && list.length > 0 ? formatCount(list.length) : null}>
        <button
          type="button"
          className="doc-button glass"
          data-rim=""
          id="serversRefresh"
          onClick={() => list && pingAll(list)}
        >
          <Icon name="refresh" />
          <span className="doc-label">{t("servers.refresh")}</span>
          <SurfaceRim />
        </button>
      </PageHead>
      <section className="block st glass server-block" data-rim="">
        <div className="server-scroll">
          {list === null ? (
            <div className="server-note">{t("tesk.loading")}</div>
          ) : list.length === 0 ? (
            <div className="server-note" id="serversEmpty">
              {t("servers.empty")}
            </div>
          ) : (
            list.map((entry) => (
              <ServerRow
                key={entry.address}
                entry={entry}
                status={statuses[entry.address]}
                armed={armed === entry.address}
                idle={idle}
                t={t}
                onRemove={() => remove(entry.address)}
                onJoin={() => join(entry)}
              />
            ))
          )}
        </div>
        <div className="server-add">
          <input
            className="server-field"
            id="serverName"
            maxLength={64}
            placeholder={t("servers.name")}
            value={name}
            spellCheck={false}
            onChange={(event) => setName(event.target.value)}
          />
          <input
            className="server-field address"
            id="serverAddress"
            maxLength={255}
            placeholder={t("servers.address")}
            value={address}
            spellCheck={false}
            onChange={(event) => setAddress(event.target.value)}
            onKeyDown={onAddressKey}
          />
          <button
            type="button"
            className="server-add-button"
            id="serverAdd"
            disabled={!address.trim() || !idle}
            onClick={add}
          >
            <Icon name="plus" />
            <span>{t("servers.add")}</span>
          </button>
        </div>
        <SurfaceRim />
      </section>
    </div>
  );
}

interface ServerRowProps {
  entry: ServerEntry;
  status: ServerStatus | undefined;
  armed: boolean;
  idle: boolean;
  t: TextFunction;
  onRemove: () => void;
  onJoin: () => void;
}

function ServerRow({ entry, status, armed, idle, t, onRemove, onJoin }: ServerRowProps) {
  const picture = status?.favicon ?? entry.icon;
  return (
    <div className="server-row" data-address={entry.address} data-state={!status ? "pinging" : status.online ? "online" : "offline"}>
      <div className="server-picture">{picture ? <img src={picture} alt="" /> : <Icon name="server" />}</div>
      <div className="server-text">
        <div className="server-title">
          <span className="server-name">
            <FormattedText text={entry.name} />
          </span>
          <span className="server-address">{entry.address}</span>
        </div>
        <div className="server-motd">
          {!status ? (
            <span className="server-quiet">{t("servers.pinging")}</span>
          ) : !status.online ? (
            <span className="server-quiet">{t("servers.offline")}</span>
          ) : (
            <FormattedText text={status.motd} />
          )}
        </div>
      </div>
      <div className="server-side">
        <SignalBars status={status} t={t} />
        {status?.online && status.players !== null && (
          <span className="server-players">
            {t("servers.players", formatCount(status.players), formatCount(status.max ?? 0))}
          </span>
        )}
        <button
          type="button"
          className={`server-icon-button remove${armed ? " armed" : ""}`}
          title={t(armed ? "servers.removeAgain" : "servers.remove")}
          aria-label={t(armed ? "servers.removeAgain" : "servers.remove")}
          disabled={!idle}
          onClick={onRemove}
        >
          <Icon name={armed ? "trash" : "close"} />
        </button>
        <button type="button" className="server-join" aria-disabled={!idle} onClick={onJoin}>
          <Icon name="play" />
          <span>{t("servers.join")}</span>
        </button>
      </div>
    </div>
  );
}
