import { z } from "zod";

// Field kinds shared by the payload records. Lengths count UTF-16 code units (`String.length`);
// nothing is coerced from one type to another, and a default replaces only an absent field.
// zod's own string length checks count code points, so lengths are checked here instead.

/** A text of `min`..`max` UTF-16 units. */
export function unitText(max: number, min = 0) {
  return z.string().refine((text) => text.length >= min && text.length <= max, {
    message: min > 0 ? `Expected ${min} to ${max} characters` : `Expected at most ${max} characters`,
    abort: true,
  });
}

/** A text of at most `max` units, "" when absent. */
export function boundedText(max: number) {
  return unitText(max).default("");
}

/** The most units an item name may hold. */
export const ITEM_NAME_MAX = 200;

/** The name of a copy: the name and " Copy", the name clipped so that the whole keeps within the limit. */
export function copyName(name: string): string {
  const suffix = " Copy";
  let kept = name.trim();
  if (kept.length + suffix.length <= ITEM_NAME_MAX) return kept + suffix;
  kept = kept.slice(0, ITEM_NAME_MAX - suffix.length);
  // Never half of a character that takes two units.
  if (/[\uD800-\uDBFF]$/.test(kept)) kept = kept.slice(0, -1);
  return kept + suffix;
}

/** An item name: trimmed, then 1..`max` units. */
export function itemName(max = ITEM_NAME_MAX) {
  return z
    .string()
    .trim()
    .refine((name) => name.length >= 1 && name.length <= max, { message: `Expected a name of 1 to ${max} characters` });
}

/** Item descriptions. */
export const description = boundedText(10_000);

/** Every payload has schema version 1; absent means 1, any other value is refused. */
export const schemaVersion = z.literal(1).default(1);

/** A file path picked on this device, or null. */
export const filePath = unitText(4096).nullable();
