export function collectMessageKeys(sourceRoot: string, extraNamespaces?: readonly string[]): string[];
export const defaultSourceRoot: string;
