// The logs page and the diagnostics export it shares with the crash sheet.

export { LogsPage } from "./LogsPage";
export { PageHead, type PageHeadProps } from "./PageHead";
export { useDiagnosticsExport, type DiagnosticsExport } from "./diagnostics-export";
export { collectPageReport, browserEnvironment, type PageEnvironment } from "./page-report";
