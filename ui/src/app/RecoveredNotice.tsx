import { useEffect } from "react";
import { useToast } from "../shared/ui/Toast";

/** The host starts the page again with this in its address when the previous one ended unexpectedly. */
const RECOVERED_PARAM = "recovered";

export const RECOVERED_MESSAGE = "The window stopped unexpectedly and was reloaded.";

/** Says once that the window was reloaded after its page ended, then drops the mark from the address. */
export function RecoveredNotice() {
  const { toast } = useToast();
  useEffect(() => {
    if (!new URLSearchParams(window.location.search).has(RECOVERED_PARAM)) return;
    window.history.replaceState(window.history.state, "", window.location.pathname + window.location.hash);
    toast(RECOVERED_MESSAGE, "warning");
  }, [toast]);
  return null;
}
