import { describe, expect, it } from "vitest";
import { guardRedirect, type Guard } from "./guards";
import type { EncryptionState, SessionStatus } from "../account/sessionStore";

const signedIn: Guard = { kind: "signedIn" };
const signedOut: Guard = { kind: "signedOut" };
const needs = (state: EncryptionState): Guard => ({ kind: "encryption", state });

describe("guardRedirect", () => {
  it.each<[string, Guard, SessionStatus, EncryptionState | null, string | null]>([
    // RequireSignedIn
    ["signed-in screen while booting", signedIn, "booting", null, "/boot"],
    ["signed-in screen, needs set-up", signedIn, "signedIn", "needsSetup", "/encryption/setup"],
    ["signed-in screen, locked", signedIn, "signedIn", "locked", "/encryption/unlock"],
    ["signed-in screen, unlocked", signedIn, "signedIn", "unlocked", null],
    ["signed-in screen, signed out", signedIn, "signedOut", null, "/sign-in"],
    // RequireEncryptionState
    ["set-up screen while booting", needs("needsSetup"), "booting", null, "/boot"],
    ["set-up screen, needs set-up", needs("needsSetup"), "signedIn", "needsSetup", null],
    ["unlock screen, needs set-up", needs("locked"), "signedIn", "needsSetup", "/home"],
    ["unlock screen, locked", needs("locked"), "signedIn", "locked", null],
    ["unlock screen, unlocked", needs("locked"), "signedIn", "unlocked", "/home"],
    ["set-up screen, signed out", needs("needsSetup"), "signedOut", null, "/sign-in"],
    // RequireSignedOut
    ["signed-out screen while booting", signedOut, "booting", null, "/boot"],
    ["signed-out screen, signed in", signedOut, "signedIn", "unlocked", "/home"],
    ["signed-out screen, signed in and locked", signedOut, "signedIn", "locked", "/home"],
    ["signed-out screen, signed out", signedOut, "signedOut", null, null],
  ])("%s", (_label, guard, status, encryption, expected) => {
    expect(guardRedirect(guard, { status, encryption })).toBe(expected);
  });
});
