import { describe, expect, it } from "vitest";
import {
  deleteReady,
  emailChangeReady,
  isImageDataUrl,
  listDate,
  orderSessions,
  othersSignedOutText,
  passwordFormReady,
  profileChanges,
  recoveryCodesFile,
  secondFactorCode,
  sessionIcon,
  sessionLine,
  type AccountSession,
} from "./securityRules";

const EMAIL = "ann@example.test";

describe("password form", () => {
  const form = { hasPassword: true, current: "old password 1", next: "new password 2", confirmation: "new password 2", email: EMAIL };
  it.each([
    ["a complete change", {}, true],
    ["no current password", { current: "" }, false],
    ["no current password on an account without one", { hasPassword: false, current: "" }, true],
    ["a new password equal to the current one", { next: "old password 1", confirmation: "old password 1" }, false],
    ["a new password equal to the e-mail", { next: "Ann@Example.test1", confirmation: "Ann@Example.test1", email: "ann@example.test1" }, false],
    ["a confirmation that differs", { confirmation: "new password 3" }, false],
    ["seven characters", { next: "abcdef1", confirmation: "abcdef1" }, false],
    ["no digit", { next: "no digits here", confirmation: "no digits here" }, false],
    ["129 characters", { next: "a1".repeat(64) + "b", confirmation: "a1".repeat(64) + "b" }, false],
  ])("%s: enabled %j", (_name, change, enabled) => {
    expect(passwordFormReady({ ...form, ...change })).toBe(enabled);
  });
});

describe("e-mail change", () => {
  const user = { email: EMAIL, hasPassword: true };
  it.each([
    ["a new address with the password", "new@example.test", "pw", user, true],
    ["the same address in capitals and blanks", "  ANN@example.test ", "pw", user, false],
    ["no password where one is needed", "new@example.test", "", user, false],
    ["no password on an account without one", "new@example.test", "", { ...user, hasPassword: false }, true],
    ["two at signs", "a@b@example.test", "pw", user, false],
    ["no dot after the at sign", "new@example", "pw", user, false],
    ["a blank inside", "ne w@example.test", "pw", user, false],
  ])("%s: enabled %j", (_name, newEmail, password, who, enabled) => {
    expect(emailChangeReady({ newEmail, password, user: who })).toBe(enabled);
  });
});

describe("account deletion", () => {
  it.each([
    ["DELETE", true, "pw", "", true],
    ["delete", true, "pw", "", false],
    ["DELETE ", true, "pw", "", false],
    [" DELETE", true, "pw", "", false],
    ["DELETE", true, "", "", false],
    ["DELETE", false, "", "123456", true],
    ["DELETE", false, "", "12345", false],
    ["DELETE", false, "pw", "", false],
  ])("confirmation %j, password account %j, password %j, code %j: enabled %j", (confirmText, hasPassword, password, code, enabled) => {
    expect(deleteReady({ confirmText, hasPassword, password, code })).toBe(enabled);
  });
});

describe("second-factor entry", () => {
  it.each([
    ["123456", "123456"],
    [" 123456 ", "123456"],
    ["ABCD-EFGH", "abcd-efgh"],
    ["  a2b3-c4d5  ", "a2b3-c4d5"],
    ["12345", null],
    ["1234567", null],
    ["abcd-efg1", null],
    ["abcdefgh", null],
    ["abcd-efgh-ijkl", null],
    ["", null],
  ])("%j is sent as %j", (typed, sent) => {
    expect(secondFactorCode(typed)).toBe(sent);
  });
});

describe("the QR image", () => {
  it.each([
    ["data:image/png;base64,iVBORw0KGgo=", true],
    ["DATA:IMAGE/PNG;BASE64,iVBO", true],
    ["data:image/svg+xml;charset=utf-8,%3Csvg%3E", true],
    ["data:text/html;base64,PHNjcmlwdD4=", false],
    ["javascript:alert(1)", false],
    ["https://example.test/qr.png", false],
    ["data:image/png", false],
    ["", false],
  ])("%j is shown: %j", (url, shown) => {
    expect(isImageDataUrl(url)).toBe(shown);
  });
});

describe("recovery codes file", () => {
  it("holds the title, the note, a blank line and one code a line, ending with a line feed", () => {
    const codes = ["aaaa-bbbb", "cccc-dddd", "eeee-ffff", "gggg-hhhh", "iiii-jjjj", "kkkk-llll", "mmmm-nnnn", "oooo-pppp", "qqqq-rrrr", "ssss-tttt"];
    const bytes = new TextEncoder().encode(recoveryCodesFile(codes));
    const expected = `Velloran recovery codes\nEach code works once.\n\n${codes.join("\n")}\n`;
    expect(Array.from(bytes)).toEqual(Array.from(new TextEncoder().encode(expected)));
    expect(bytes.at(-1)).toBe(0x0a);
    expect(bytes.includes(0x0d)).toBe(false);
  });
});

function session(id: string, lastUsedAt: string, extra: Partial<AccountSession> = {}): AccountSession {
  return {
    id,
    device: { id: `d-${id}`, name: `Box ${id}`, platform: "linux", appVersion: "0.11.4" },
    web: false,
    createdAt: "2026-03-01T10:00:00.000Z",
    lastUsedAt,
    current: false,
    ...extra,
  };
}

describe("sessions", () => {
  it("puts the current session first, then the most recently used", () => {
    const list = [
      session("old", "2026-04-01T00:00:00.000Z"),
      session("newest", "2026-06-01T00:00:00.000Z"),
      session("me", "2026-05-01T00:00:00.000Z", { current: true }),
      session("middle", "2026-05-15T00:00:00+02:00"),
    ];
    expect(orderSessions(list).map((s) => s.id)).toEqual(["me", "newest", "middle", "old"]);
    expect(list.map((s) => s.id)).toEqual(["old", "newest", "me", "middle"]);
  });

  it.each([
    ["linux", false, "desktop", "Linux · v0.11.4"],
    ["windows", false, "desktop", "Windows · v0.11.4"],
    ["macos", false, "laptop", "macOS · v0.11.4"],
    ["ios", false, "phone", "iOS · v0.11.4"],
    ["android", false, "phone", "Android · v0.11.4"],
    ["web", true, "browser", "Browser"],
  ] as const)("a %s session shows the %s icon and %j", (platform, web, icon, start) => {
    const s = session("x", "2026-05-02T12:00:00.000Z", { web, device: { id: "d", name: "n", platform, appVersion: "0.11.4" } });
    expect(sessionIcon(s)).toBe(icon);
    expect(sessionLine(s)).toBe(`${start} · Last active ${listDate(s.lastUsedAt)} · Signed in ${listDate(s.createdAt)}`);
  });

  it.each([
    [1, "1 other session will be signed out. This device stays signed in."],
    [2, "2 other sessions will be signed out. This device stays signed in."],
  ])("asking to sign out %i others says %j", (n, text) => {
    expect(othersSignedOutText(n)).toBe(text);
  });
});

describe("list dates", () => {
  it("writes a missing or unreadable date as Never, and a date with year, short month and day", () => {
    expect(listDate(null)).toBe("Never");
    expect(listDate("not a date")).toBe("Never");
    const shown = listDate("2026-03-05T12:00:00.000Z");
    expect(shown).toBe(new Date("2026-03-05T12:00:00.000Z").toLocaleDateString(undefined, { year: "numeric", month: "short", day: "numeric" }));
    expect(shown).toContain("2026");
  });
});

describe("profile changes", () => {
  const user = { firstName: "Ann", lastName: "", username: "ann" };
  it.each([
    ["nothing typed", { firstName: "Ann", lastName: "", username: "ann" }, {}],
    ["blanks around the names", { firstName: " Ann ", lastName: "  ", username: " ANN " }, {}],
    ["a new last name, trimmed", { firstName: "Ann", lastName: " Lee ", username: "ann" }, { lastName: "Lee" }],
    ["a new username, lower-cased", { firstName: "Ann", lastName: "", username: "Ann.Lee" }, { username: "ann.lee" }],
  ])("%s", (_name, fields, changes) => {
    expect(profileChanges(fields, user)).toEqual(changes);
  });
});
