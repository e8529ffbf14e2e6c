export const buildSettingsFile: string;
export function buildSettingsDefine(): Record<string, string>;
