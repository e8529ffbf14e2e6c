// What the pages share: the view every page is drawn in, the head of a
// read-only page and the settings blocks and rows, with their styles.

import "./page-parts.css";

export { PageView, type PageViewProps } from "./PageView";
export { PageHead, type PageHeadProps } from "./PageHead";
export { ActionRow, Block, PageTitle, Row, type ActionRowProps, type RowProps } from "./SettingsParts";
