import { describe, expect, it } from "vitest";
import { visibleName } from "./ShownName";

describe("a name as shown", () => {
  it.each([
    ["a right-to-left override", "Shared API \u202Egnp.exe", "Shared API <U+202E>gnp.exe"],
    ["embeddings, isolates and marks", "a\u202Ab\u2067c\u2069\u200Fd\u061C", "a<U+202A>b<U+2067>c<U+2069><U+200F>d<U+061C>"],
    ["control characters", "tab\there\nnew\u0000\u007f\u009b", "tab\u2409here\u240Anew\u2400\u2421<U+009B>"],
    ["the line separator", "a\u2028b", "a<U+2028>b"],
    ["letters of any script, unchanged", "Zahlungen – מערכת – 支付", "Zahlungen – מערכת – 支付"],
  ])("makes visible %s", (_name, name, shown) => expect(visibleName(name)).toBe(shown));
});
