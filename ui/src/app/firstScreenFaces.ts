/** The faces the signed-out screens use; the page preloads their files. */
export const FIRST_SCREEN_FACES = ["400 13px Inter", "500 13px Inter", "600 13px Inter"];
