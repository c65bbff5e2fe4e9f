import type { LoginResult, MfaChallenge } from "./records";

export const isMfaChallenge = (result: LoginResult): result is MfaChallenge => "mfaRequired" in result;
