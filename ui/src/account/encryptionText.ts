// Texts and rules of the encryption screens: passphrase rules, the confirmation words, the
// Recovery Key file and how pasted words fill the Recovery Key boxes.
import { normalizeRecoveryWords } from "../crypto/userKeys";

export const encryptionText = {
  setup: {
    title: "Protect your data",
    intro:
      "Your collections are encrypted on this device before they're uploaded. Not even Velloran can read them. Choose an Encryption Passphrase — you'll need it when you sign in on a new device.",
    passphrase: "Encryption passphrase",
    confirm: "Confirm passphrase",
    continue: "Continue",
    securing: "Securing your keys…",
  },
  recovery: {
    title: "Save your Recovery Key",
    warning: "If you forget your passphrase, this Recovery Key is the only way to get your data back. We can't recover it for you.",
    copy: "Copy",
    copied: "Recovery Key copied",
    save: "Save as text file",
    saved: "Recovery Key saved",
    ack: "I have saved my Recovery Key somewhere safe",
    continue: "Continue",
    copyFailed: "Couldn't copy to the clipboard",
    saveFailed: "Couldn't save the file",
  },
  confirm: {
    title: "Confirm your Recovery Key",
    intro: "Enter these words from your Recovery Key to make sure you saved it correctly.",
    word: (n: number) => `Word #${n}`,
    finish: "Finish setup",
    mismatch: "That word doesn't match your Recovery Key.",
  },
  unlock: {
    title: "Unlock your data",
    intro: "Enter your Encryption Passphrase to unlock your workspaces on this device.",
    passphrase: "Encryption passphrase",
    submit: "Unlock",
    wrong: "That passphrase is incorrect.",
    useRecovery: "Use Recovery Key",
    signOut: "Sign out",
  },
  recover: {
    title: "Use your Recovery Key",
    intro: "Enter the 24 words of your Recovery Key. You can paste them all into any box.",
    continue: "Continue",
    invalid: "This Recovery Key is not valid.",
    newTitle: "Choose a new passphrase",
    newIntro: "You'll use this passphrase to unlock your data from now on.",
    finish: "Save passphrase",
    back: "Back to unlock",
  },
  security: {
    title: "Encryption",
    changeTitle: "Change encryption passphrase",
    changeIntro: "Your data is not re-encrypted; only the way your key is protected changes.",
    current: "Current passphrase",
    next: "New passphrase",
    confirm: "Confirm new passphrase",
    change: "Change passphrase",
    changed: "Encryption passphrase changed",
    regenTitle: "Regenerate Recovery Key",
    regenIntro: "Creates a new Recovery Key. Your old one will stop working.",
    regen: "Regenerate Recovery Key",
    regenDone: "New Recovery Key saved",
    cancel: "Cancel",
  },
} as const;

export const PASSPHRASE_MIN = 12;
export const PASSPHRASE_MAX = 256;

export type PassphraseRuleId = "length" | "differs" | "match";

export interface PassphraseRule {
  id: PassphraseRuleId;
  label: string;
  met: boolean;
}

/** The rules shown under the confirmation field, in order; `differs` only with a known password. */
export function passphraseRules(passphrase: string, confirmation: string, accountPassword: string | null): PassphraseRule[] {
  const rules: PassphraseRule[] = [{ id: "length", label: "At least 12 characters", met: passphrase.length >= PASSPHRASE_MIN }];
  if (accountPassword !== null) {
    rules.push({ id: "differs", label: "Different from your account password", met: passphrase !== "" && passphrase !== accountPassword });
  }
  rules.push({ id: "match", label: "Passphrases match", met: passphrase !== "" && passphrase === confirmation });
  return rules;
}

export function passphraseAcceptable(passphrase: string, confirmation: string, accountPassword: string | null): boolean {
  return passphrase.length <= PASSPHRASE_MAX && passphraseRules(passphrase, confirmation, accountPassword).every((r) => r.met);
}

/** The numbers (from 1) of the words asked for to confirm a new Recovery Key. */
export const CONFIRM_WORD_NUMBERS = [3, 11, 20] as const;

export function recoveryConfirmWords(words: readonly string[]): { n: number; word: string }[] {
  return CONFIRM_WORD_NUMBERS.map((n) => ({ n, word: words[n - 1] ?? "" }));
}

/** Whether a typed confirmation word is the word (blanks and case do not count). */
export const confirmWordMatches = (typed: string, word: string): boolean => typed.trim().toLowerCase() === word;

export const RECOVERY_KEY_FILE_NAME = "Velloran-Recovery-Key.txt";

export function recoveryKeyFile(words: readonly string[]): string {
  const lines = [
    "Velloran — Recovery Key",
    "",
    "Keep this file somewhere safe. Anyone with these words and your account can read your data.",
    "",
    ...words.map((word, i) => `${String(i + 1).padStart(2, " ")}. ${word}`),
  ];
  return `${lines.join("\n")}\n`;
}

export const RECOVERY_BOXES = 24;

/** What a box keeps of its text. */
export const recoveryBoxText = (text: string): string => text.trim().toLowerCase();

/**
 * Pasting into box `index` (from 0): null when the text holds fewer than two words, so the paste
 * goes in as usual; otherwise the new boxes and the box to focus (that of the last word placed).
 * Exactly 24 words fill every box from the first; any other count fills from the box pasted into.
 */
export function pasteRecoveryWords(boxes: readonly string[], index: number, text: string): { boxes: string[]; focus: number } | null {
  const words = normalizeRecoveryWords(text);
  if (words.length < 2) return null;
  const start = words.length === RECOVERY_BOXES ? 0 : index;
  const next = [...boxes];
  const placed = words.slice(0, RECOVERY_BOXES - start);
  placed.forEach((word, i) => (next[start + i] = word));
  return { boxes: next, focus: start + placed.length - 1 };
}
