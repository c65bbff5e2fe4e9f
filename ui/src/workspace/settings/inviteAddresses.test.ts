import { describe, expect, it } from "vitest";
import { checkAddresses, committed, inviteAddresses, isValidEmail, pasted, typed } from "./inviteAddresses";

describe("isValidEmail", () => {
  it.each([
    ["a@b.c", true],
    ["first.last@mail.example.com", true],
    ["x@a..b", true],
    ["ab.c", false],
    ["@b.c", false],
    ["a@b", false],
    ["a@.c", false],
    ["a@b.", false],
    ["a@@b.c", false],
    ["a@b@c.d", false],
    ["a b@c.d", false],
    ["a,b@c.d", false],
    ["a@c.d;", false],
    ["", false],
  ])("%j: %s", (address, valid) => {
    expect(isValidEmail(address)).toBe(valid);
  });
});

describe("the address chips", () => {
  it.each<[string, string[], string, { chips: string[]; text: string }]>([
    ["leaves text without a separator alone", [], "ann@x.io", { chips: [], text: "ann@x.io" }],
    ["turns the part before a comma and blank into a chip", [], "ann@x.io, bo", { chips: ["ann@x.io"], text: "bo" }],
    ["splits on semicolons and any blanks, dropping empty parts", [], "a@x.io;;  b@x.io\tc", { chips: ["a@x.io", "b@x.io"], text: "c" }],
    ["trims and lower-cases, and drops duplicates", ["ann@x.io"], " ANN@X.IO , Bo@X.io ", { chips: ["ann@x.io", "bo@x.io"], text: "" }],
    ["keeps invalid parts as chips, to be marked", [], "nope, ", { chips: ["nope"], text: "" }],
  ])("%s", (_label, chips, text, expected) => {
    expect(typed(chips, text)).toEqual(expected);
  });

  it("makes the rest a chip on Enter or leaving, and splits pasted text at once", () => {
    expect(committed(["ann@x.io"], " Bo@x.io ")).toEqual({ chips: ["ann@x.io", "bo@x.io"], text: "" });
    expect(committed([], "")).toEqual({ chips: [], text: "" });
    expect(pasted(["ann@x.io"], "c", "d@x.io\ne@x.io")).toEqual({ chips: ["ann@x.io", "cd@x.io", "e@x.io"], text: "" });
  });

  it("keeps at most 20 chips and leaves the others in the text, where they count", () => {
    const many = Array.from({ length: 22 }, (_, i) => `p${i}@x.io`);
    const field = pasted([], "", many.join(","));
    expect(field.chips).toEqual(many.slice(0, 20));
    expect(field.text).toBe("p20@x.io, p21@x.io");
    expect(checkAddresses(inviteAddresses(field))).toMatchObject({ tooMany: true, sendable: false });
  });
});

describe("which addresses may be sent", () => {
  const addresses = (n: number) => Array.from({ length: n }, (_, i) => `p${i}@x.io`);
  it.each<[string, string[], { invalid: string[]; tooMany: boolean; sendable: boolean }]>([
    ["none", [], { invalid: [], tooMany: false, sendable: false }],
    ["one", ["a@x.io"], { invalid: [], tooMany: false, sendable: true }],
    ["twenty", addresses(20), { invalid: [], tooMany: false, sendable: true }],
    ["twenty-one", addresses(21), { invalid: [], tooMany: true, sendable: false }],
    ["an invalid one among valid ones", ["a@x.io", "b@x", "c"], { invalid: ["b@x", "c"], tooMany: false, sendable: false }],
  ])("%s", (_label, list, expected) => {
    expect(checkAddresses(list)).toEqual(expected);
  });

  it("takes the chips and the remaining text, once each", () => {
    expect(inviteAddresses({ chips: ["a@x.io"], text: " B@x.io " })).toEqual(["a@x.io", "b@x.io"]);
    expect(inviteAddresses({ chips: ["a@x.io"], text: "A@X.IO" })).toEqual(["a@x.io"]);
    expect(inviteAddresses({ chips: [], text: "  " })).toEqual([]);
  });
});
