// One action's little stick figure, drawn in the text colour.

import type { ReactNode } from "react";
import type { ActionName } from "./actions";
import {
  type FrontFigure,
  HEAD_SIZE,
  LIMB_LENGTH,
  LIMB_WIDTH,
  limbEnd,
  type PictogramExtra,
  pictograms,
  type Point,
  type SideFigure,
  sideJoints,
  BODY_LENGTH,
} from "./pictogram-figures";

const FAR = 0.45;
const BODY = 0.8;

function Limb({ top, angle, opacity }: { top: Point; angle: number; opacity?: number }) {
  return (
    <rect
      x={top.x - LIMB_WIDTH / 2}
      y={top.y - 0.4}
      width={LIMB_WIDTH}
      height={LIMB_LENGTH}
      rx={1.1}
      opacity={opacity}
      transform={`rotate(${angle} ${top.x} ${top.y})`}
    />
  );
}

/** The head with two eye holes, facing the viewer or to the right. */
function Head({ centre, facing }: { centre: Point; facing: "front" | "right" }) {
  const h = HEAD_SIZE / 2;
  const x = centre.x - h;
  const y = centre.y - h;
  const eyes = facing === "front" ? [x + 1.3, x + 3.5] : [x + 2.6, x + 4.5];
  const eyeHoles = eyes.map((ex) => `M${ex} ${y + 2.4}h1.2v1.4h-1.2z`).join("");
  return <path fillRule="evenodd" d={`M${x + 1} ${y}h4a1 1 0 0 1 1 1v4a1 1 0 0 1-1 1h-4a1 1 0 0 1-1-1v-4a1 1 0 0 1 1-1z${eyeHoles}`} />;
}

function FrontView({ figure }: { figure: FrontFigure }) {
  const { dx, dy } = figure;
  const at = (x: number, y: number): Point => ({ x: x + dx, y: y + dy });
  return (
    <>
      <Limb top={at(10.4, 15)} angle={figure.leftLeg} />
      <Limb top={at(13.6, 15)} angle={figure.rightLeg} />
      <rect x={9 + dx} y={8 + dy} width={6} height={7.4} rx={1} opacity={BODY} />
      <Limb top={at(7.35, 8.6)} angle={figure.leftArm} />
      <Limb top={at(16.65, 8.6)} angle={figure.rightArm} />
      <Head centre={at(12, 4.4)} facing="front" />
    </>
  );
}

function SideView({ figure, children }: { figure: SideFigure; children?: ReactNode }) {
  const { shoulder, head } = sideJoints(figure);
  const { hip, lean } = figure;
  return (
    <>
      {children}
      <Limb top={shoulder} angle={figure.farArm} opacity={FAR} />
      <Limb top={hip} angle={figure.farLeg} opacity={FAR} />
      <rect
        x={hip.x - 1.8}
        y={hip.y - BODY_LENGTH}
        width={3.6}
        height={BODY_LENGTH + 0.6}
        rx={1}
        opacity={BODY}
        transform={`rotate(${lean} ${hip.x} ${hip.y})`}
      />
      <Limb top={hip} angle={figure.leg} />
      <Limb top={shoulder} angle={figure.arm} />
      <Head centre={head} facing="right" />
    </>
  );
}

/** The extras behind the figure (wings, cape) come first, the rest over it. */
const behind: ReadonlySet<PictogramExtra> = new Set(["wing", "cape", "wings"]);

function Extra({ kind, figure }: { kind: PictogramExtra; figure: FrontFigure | SideFigure }) {
  switch (kind) {
    case "note":
      return <path d="M19.6 2.2h1.1v5.6a1.7 1.5 0 1 1-1.1-1.4zM20.7 2.2l2.6 1v1.3l-2.6-1z" />;
    case "chest":
      return (
        <path
          fillRule="evenodd"
          d="M14.6 16.6h8.6v6.6h-8.6zM15.6 19.2h6.6v3h-6.6zM18.3 18.4h1.2v1.8h-1.2z"
        />
      );
    case "sword": {
      if (figure.view !== "side") return null;
      const hand = limbEnd(sideJoints(figure).shoulder, figure.arm, LIMB_LENGTH - 1);
      return (
        <g transform={`rotate(-45 ${hand.x} ${hand.y})`}>
          <rect x={hand.x - 0.6} y={hand.y - 8.4} width={1.2} height={7.6} rx={0.5} />
          <rect x={hand.x - 2} y={hand.y - 1.2} width={4} height={1.1} rx={0.4} />
        </g>
      );
    }
    case "waves":
      return (
        <path
          d="M1 20.4c2 -1.4 3.5 1.4 5.5 0s3.5 1.4 5.5 0 3.5 1.4 5.5 0 3.5 1.4 5.5 0M3 23c2-1.4 3.5 1.4 5.5 0s3.5 1.4 5.5 0 3.5 1.4 5.5 0"
          fill="none"
          stroke="currentColor"
          strokeWidth={1.2}
          strokeLinecap="round"
          opacity={0.6}
        />
      );
    case "wing": {
      if (figure.view !== "side") return null;
      const { shoulder } = sideJoints(figure);
      return (
        <path
          opacity={FAR}
          d={`M${shoulder.x} ${shoulder.y}c-3-3.4-7.4-3.8-10-2.6 1.4 1.4 1.2 2.4 2.8 3.6-1 .2-1.6 1-2 2 3.2.6 6.4-.2 9.2-3z`}
        />
      );
    }
    case "cape":
      return (
        <path
          d="M8.6 8.4h6.8l1.8 11.4c-3.6 1.2-6.8 1.2-10.4 0z"
          fill="none"
          stroke="currentColor"
          strokeWidth={1}
          strokeLinejoin="round"
          opacity={0.55}
        />
      );
    case "sparkle":
      return <path d="M20.4 1.4l.8 2.4 2.4.8-2.4.8-.8 2.4-.8-2.4-2.4-.8 2.4-.8z" />;
    case "wings":
      return (
        <g opacity={FAR}>
          <path d="M10 8.6C6 7.4 2.6 9 1 12.6c2.4-.4 3.2.4 4.8 1.8-1.2.6-1.8 2-1.6 3.6 2.6-1.4 4.8-3.6 6.2-6.6z" />
          <path d="M14 8.6c4-1.2 7.4.4 9 4-2.4-.4-3.2.4-4.8 1.8 1.2.6 1.8 2 1.6 3.6-2.6-1.4-4.8-3.6-6.2-6.6z" />
        </g>
      );
  }
}

export function ActionPictogram({ action }: { action: ActionName }) {
  const { figure, extras } = pictograms[action];
  const back = extras.filter((kind) => behind.has(kind));
  const front = extras.filter((kind) => !behind.has(kind));
  return (
    <svg className="act-ico" viewBox="0 0 24 24" width="24" height="24" fill="currentColor" aria-hidden="true">
      {back.map((kind) => (
        <Extra key={kind} kind={kind} figure={figure} />
      ))}
      {figure.view === "front" ? <FrontView figure={figure} /> : <SideView figure={figure} />}
      {front.map((kind) => (
        <Extra key={kind} kind={kind} figure={figure} />
      ))}
    </svg>
  );
}
