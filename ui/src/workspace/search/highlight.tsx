import type { ReactNode } from "react";

const escape = (text: string) => text.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");

/** The text with every occurrence of the terms (any case) marked. */
export function highlight(text: string, terms: readonly string[]): ReactNode {
  const wanted = terms.filter((term) => term !== "");
  if (!text || wanted.length === 0) return text;
  // Longest first, so that a term inside a longer one does not cut it short.
  const pattern = new RegExp(`(${[...wanted].sort((a, b) => b.length - a.length).map(escape).join("|")})`, "gi");
  return text.split(pattern).map((part, i) => (i % 2 === 1 ? <mark key={i}>{part}</mark> : part));
}
