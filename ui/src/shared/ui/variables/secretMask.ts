/** Shown in place of a secret value wherever values are listed: six bullets. */
export const SECRET_MASK = "\u2022".repeat(6);
