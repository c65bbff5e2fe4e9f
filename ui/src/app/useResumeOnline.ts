import { useEffect } from "react";
import { resumeOnline } from "../account/session";

/** While mounted, an offline session tries the service again when the network returns or the window gains focus. */
export function useResumeOnline(): void {
  useEffect(() => {
    const retry = () => void resumeOnline().catch(() => undefined);
    window.addEventListener("online", retry);
    window.addEventListener("focus", retry);
    return () => {
      window.removeEventListener("online", retry);
      window.removeEventListener("focus", retry);
    };
  }, []);
}
