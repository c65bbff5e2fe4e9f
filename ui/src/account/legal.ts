export type LegalPage = "terms" | "userAgreement" | "privacy";

const PATHS: Record<LegalPage, string> = {
  terms: "/legal/terms",
  userAgreement: "/legal/user-agreement",
  privacy: "/legal/privacy",
};

/** The address of a legal page, on the service's site. */
export function legalPageUrl(page: LegalPage, baseUrl: string = __VL_SERVICE_URL__): string {
  return new URL(PATHS[page], baseUrl).href;
}
