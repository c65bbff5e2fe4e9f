import { beforeAll, describe, expect, it } from "vitest";
import { loadCrypto } from "../crypto/sodium";
import {
  confirmWordMatches,
  passphraseAcceptable,
  passphraseRules,
  pasteRecoveryWords,
  recoveryConfirmWords,
  recoveryKeyFile,
} from "./encryptionText";

beforeAll(async () => {
  await loadCrypto();
});

const WORDS = Array.from({ length: 24 }, (_, i) => `w${i + 1}`);
const state = (passphrase: string, confirmation: string, password: string | null) =>
  Object.fromEntries(passphraseRules(passphrase, confirmation, password).map((r) => [r.id, r.met]));

describe("passphrase rules", () => {
  it.each([
    ["11 characters", "a".repeat(11), "a".repeat(11), null, { length: false, match: true }, false],
    ["12 characters, matching", "a".repeat(12), "a".repeat(12), null, { length: true, match: true }, true],
    ["12 characters, not matching", "a".repeat(12), "a".repeat(11), null, { length: true, match: false }, false],
    ["empty", "", "", null, { length: false, match: false }, false],
    ["empty, the account password known", "", "", "correct horse 1", { length: false, differs: false, match: false }, false],
    ["equal to the account password", "correct horse 1", "correct horse 1", "correct horse 1", { length: true, differs: false, match: true }, false],
    ["different from the account password", "a long passphrase", "a long passphrase", "correct horse 1", { length: true, differs: true, match: true }, true],
    ["256 characters", "a".repeat(256), "a".repeat(256), null, { length: true, match: true }, true],
    ["257 characters", "a".repeat(257), "a".repeat(257), null, { length: true, match: true }, false],
  ])("%s", (_name, passphrase, confirmation, password, rules, acceptable) => {
    expect(state(passphrase, confirmation, password)).toEqual(rules);
    expect(passphraseAcceptable(passphrase, confirmation, password)).toBe(acceptable);
  });

  it("lists the rules in order, with their labels, the account password rule only when known", () => {
    expect(passphraseRules("", "", "pw").map((r) => r.label)).toEqual([
      "At least 12 characters",
      "Different from your account password",
      "Passphrases match",
    ]);
    expect(passphraseRules("", "", null).map((r) => r.id)).toEqual(["length", "match"]);
  });
});

describe("confirmation words", () => {
  it("asks for the 3rd, 11th and 20th word", () => {
    expect(recoveryConfirmWords(WORDS)).toEqual([
      { n: 3, word: "w3" },
      { n: 11, word: "w11" },
      { n: 20, word: "w20" },
    ]);
  });

  it.each([
    ["abandon", true],
    ["  ABANDON ", true],
    ["abandons", false],
    ["", false],
  ])("%j matches abandon: %s", (typed, matches) => expect(confirmWordMatches(typed, "abandon")).toBe(matches));
});

describe("Recovery Key file", () => {
  it("has the heading, the note and one right-aligned numbered line per word, ending with a line feed", () => {
    expect(recoveryKeyFile(WORDS)).toMatchInlineSnapshot(`
      "Velloran — Recovery Key

      Keep this file somewhere safe. Anyone with these words and your account can read your data.

       1. w1
       2. w2
       3. w3
       4. w4
       5. w5
       6. w6
       7. w7
       8. w8
       9. w9
      10. w10
      11. w11
      12. w12
      13. w13
      14. w14
      15. w15
      16. w16
      17. w17
      18. w18
      19. w19
      20. w20
      21. w21
      22. w22
      23. w23
      24. w24
      "
    `);
    const bytes = new TextEncoder().encode(recoveryKeyFile(WORDS));
    expect(bytes.at(-1)).toBe(0x0a);
    expect(bytes.includes(0x0d)).toBe(false);
    // "—" is U+2014, three bytes in UTF-8
    expect([...bytes.slice(9, 12)]).toEqual([0xe2, 0x80, 0x94]);
  });
});

describe("pasting into the word boxes", () => {
  const empty = Array.from({ length: 24 }, () => "");
  const filled = (result: ReturnType<typeof pasteRecoveryWords>) =>
    result && { first: result.boxes.findIndex((b) => b !== "") + 1, count: result.boxes.filter((b) => b !== "").length, focus: result.focus + 1 };

  it.each([
    ["all 24 words into box 7 fill boxes 1 to 24", 7, WORDS.join(" "), { first: 1, count: 24, focus: 24 }],
    ["24 words over lines and blanks, in capitals", 3, `  ${WORDS.slice(0, 12).join("\n").toUpperCase()}\t\t${WORDS.slice(12).join("   ")} `, { first: 1, count: 24, focus: 24 }],
    ["5 words into box 22 fill 22 to 24 and drop the rest", 22, "a b c d e", { first: 22, count: 3, focus: 24 }],
    ["3 words into box 2 fill 2 to 4", 2, "a b c", { first: 2, count: 3, focus: 4 }],
    ["25 words into box 1 fill every box", 1, [...WORDS, "extra"].join(" "), { first: 1, count: 24, focus: 24 }],
    ["the Recovery Key file as the program saves it", 9, recoveryKeyFile(WORDS), { first: 1, count: 24, focus: 24 }],
    ["the saved file with Windows line ends", 9, recoveryKeyFile(WORDS).replaceAll("\n", "\r\n"), { first: 1, count: 24, focus: 24 }],
    ["the numbered list copied from the screen as one line", 2, WORDS.map((w, i) => `${i + 1}. ${w}`).join(" "), { first: 1, count: 24, focus: 24 }],
    ["one word pastes as usual", 5, "  abandon ", null],
    ["nothing pastes as usual", 5, "   ", null],
  ])("%s", (_name, box, text, expected) => {
    expect(filled(pasteRecoveryWords(empty, box - 1, text))).toEqual(expected);
  });

  it("takes only the words of the Recovery Key file, in order", () => {
    expect(pasteRecoveryWords(empty, 0, recoveryKeyFile(WORDS))!.boxes).toEqual(WORDS);
  });

  it("keeps the words in order, lower-cased, and leaves the boxes before the pasted one", () => {
    const before = empty.map((_, i) => (i < 21 ? `k${i + 1}` : ""));
    const result = pasteRecoveryWords(before, 21, "Alpha BETA gamma delta epsilon")!;
    expect(result.boxes.slice(19)).toEqual(["k20", "k21", "alpha", "beta", "gamma"]);
  });
});
