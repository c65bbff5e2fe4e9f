import { describe, expect, it } from "vitest";
import { ApiError } from "../shared/api/apiError";
import { codeErrorMessage, errorMessage } from "./errorMessage";
import { emailError, passwordRuleFailures, usernameField } from "./fieldRules";
import { countdownLabel } from "./useCountdown";

describe("field rules", () => {
  it.each([
    ["  ann@example.com ", null],
    ["ann@example", "Enter a valid email address"],
    ["ann @example.com", "Enter a valid email address"],
    ["", "Enter a valid email address"],
  ])("e-mail %j gives %j", (email, message) => {
    expect(emailError(email)).toBe(message);
  });

  it.each([
    ["ab", "Username must be at least 3 characters"],
    ["a".repeat(31), "Username must be at most 30 characters"],
    ["1abc", "Must start with a letter"],
    ["ab-c", "Use only letters, numbers, _ and ."],
    ["a..b", "Can't contain two dots in a row"],
    ["abc.", "Can't end with a dot"],
    ["admin", "This username is reserved"],
    [" Ann.Lee_1 ", null],
    ["a.b", null],
  ])("username %j gives %j", (name, message) => {
    expect(usernameField(name)).toBe(message);
  });

  it.each<[string, string | undefined, string[]]>([
    ["abcdefg1", undefined, []],
    ["abcdef1", undefined, ["min_length"]],
    ["12345678", undefined, ["letter"]],
    ["ääääääää", undefined, ["digit"]],
    ["a1".repeat(65), undefined, ["max_length"]],
    ["", undefined, ["min_length", "letter", "digit"]],
    [" Ann1@Example.com ", "ann1@example.com", ["not_email"]],
    ["ann1@example.com", undefined, []],
  ])("password %j (e-mail %j) fails %j", (password, email, failed) => {
    expect(passwordRuleFailures(password, email)).toEqual(failed);
  });
});

describe("errorMessage", () => {
  const api = (status: number, code: string, message = "", details: Record<string, unknown> = {}) => new ApiError(status, code, message, details);
  it.each<[string, unknown, string]>([
    ["a plain error", new Error("boom"), "Something went wrong. Please try again."],
    ["an unreachable service", api(0, "NETWORK_ERROR", "x"), "Can't reach Velloran servers. Check your connection."],
    ["a rate limit of 61 s", api(429, "RATE_LIMITED", "x", { retryAfterSec: 61 }), "Too many attempts. Try again in 2 minutes."],
    ["a rate limit without details", api(429, "RATE_LIMITED", "x"), "Too many attempts. Try again in 1 minute."],
    ["a resend cooldown of 10 s", api(429, "OTP_RESEND_COOLDOWN", "x", { retryAfterSec: 10 }), "Too many attempts. Try again in 1 minute."],
    ["wrong credentials", api(401, "INVALID_CREDENTIALS", "x"), "Incorrect email or password."],
    ["another error", api(400, "VALIDATION_ERROR", "Email is too long"), "Email is too long"],
    ["another error without a message", api(400, "VALIDATION_ERROR"), "Something went wrong. Please try again."],
  ])("%s", (_name, error, sentence) => {
    expect(errorMessage(error)).toBe(sentence);
  });

  it.each<[unknown, string, string | null]>([
    [new ApiError(400, "OTP_INVALID", "x", { attemptsRemaining: 3 }), "That code is incorrect. 3 attempts left.", "invalid"],
    [new ApiError(400, "OTP_INVALID", "x", { attemptsRemaining: 1 }), "That code is incorrect. 1 attempt left.", "invalid"],
    [new ApiError(400, "OTP_INVALID", "x"), "That code is incorrect. 0 attempts left.", "invalid"],
    [new ApiError(400, "OTP_EXPIRED", "x"), "This code has expired. Request a new one.", "expired"],
    [new ApiError(400, "OTP_TOO_MANY_ATTEMPTS", "x"), "This code has expired. Request a new one.", "expired"],
    [new ApiError(401, "INVALID_CREDENTIALS", "x"), "Incorrect email or password.", null],
  ])("a refused code %#", (error, message, code) => {
    expect(codeErrorMessage(error)).toEqual({ message, code });
  });
});

it.each([
  [0, "0:00"],
  [5, "0:05"],
  [65, "1:05"],
  [600, "10:00"],
])("countdown label of %i s is %s", (seconds, label) => {
  expect(countdownLabel(seconds)).toBe(label);
});
