// The invite field: text turned into address chips, and which addresses may be sent.

export const MAX_INVITES = 20;
const SEPARATOR = /[\s,;]/;
const SEPARATORS = /[\s,;]+/;

/** One at sign with something before it, and after it something, a dot and something more; no blanks, commas or semicolons. */
export function isValidEmail(address: string): boolean {
  return /^[^@\s,;]+@[^@\s,;]+\.[^@\s,;]+$/.test(address);
}

const normal = (part: string) => part.trim().toLowerCase();

export interface ChipField {
  chips: string[];
  text: string;
}

/**
 * Adds addresses as chips: trimmed, lower-cased, without duplicates, at most 20. Addresses past
 * the 20th are not dropped: they stay in the text, where they count against the limit.
 */
function withChips(chips: readonly string[], parts: readonly string[], rest: string): ChipField {
  const next = [...chips];
  const over: string[] = [];
  for (const part of parts.map(normal).filter(Boolean)) {
    if (next.includes(part)) continue;
    if (next.length < MAX_INVITES) next.push(part);
    else over.push(part);
  }
  return { chips: next, text: [...over, rest].filter(Boolean).join(", ") };
}

/** While typing: every complete part before the last blank, comma or semicolon becomes a chip. */
export function typed(chips: readonly string[], text: string): ChipField {
  let last = -1;
  for (let i = text.length - 1; i >= 0; i--) {
    if (SEPARATOR.test(text[i]!)) {
      last = i;
      break;
    }
  }
  if (last < 0) return { chips: [...chips], text };
  return withChips(chips, text.slice(0, last).split(SEPARATORS), text.slice(last + 1));
}

/** Enter or leaving the field: the rest becomes a chip as well. */
export const committed = (chips: readonly string[], text: string): ChipField => typed(chips, `${text} `);

/** Pasted text goes after what is there, with a blank, and is split at once. */
export const pasted = (chips: readonly string[], text: string, paste: string): ChipField => typed(chips, `${text}${paste} `);

/** The addresses to send: the chips and the field's remaining text, without duplicates. */
export function inviteAddresses(field: ChipField): string[] {
  const rest = normal(field.text);
  return rest && !field.chips.includes(rest) ? [...field.chips, rest] : [...field.chips];
}

export interface AddressCheck {
  invalid: string[];
  tooMany: boolean;
  /** 1 to 20 addresses, all valid. */
  sendable: boolean;
}

export function checkAddresses(addresses: readonly string[]): AddressCheck {
  const invalid = addresses.filter((a) => !isValidEmail(a));
  const tooMany = addresses.length > MAX_INVITES;
  return { invalid, tooMany, sendable: addresses.length > 0 && !tooMany && invalid.length === 0 };
}
