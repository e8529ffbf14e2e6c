// One language's texts: a dotted key to its text, with "{n}" placeholders.
export type TextTable = Readonly<Record<string, string>>;
