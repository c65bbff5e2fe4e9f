import { useState } from "react";
import { useToast } from "../shared/ui/Toast";
import { errorMessage } from "./errorMessage";
import { getServices } from "./session";
import { useCountdown } from "./useCountdown";

export const RESEND_START_SEC = 60;

/** The resend button of a code screen: its countdown, the expiry of the code and the resend call. */
export function useCodeResend(email: string, purpose: "signup" | "password_reset", onError: (message: string | null) => void) {
  const { toast } = useToast();
  const countdown = useCountdown(RESEND_START_SEC);
  const [expired, setExpired] = useState(false);
  const [sending, setSending] = useState(false);

  const resend = async () => {
    setSending(true);
    try {
      const answer = await getServices().api.auth.resendOtp({ email, purpose });
      countdown.restart(answer.resendAvailableInSec);
      setExpired(false);
      onError(null);
      toast("New code sent.", "success");
    } catch (e) {
      onError(errorMessage(e));
    } finally {
      setSending(false);
    }
  };

  const waiting = countdown.remaining > 0 && !expired;
  return {
    label: waiting ? `Resend code (in ${countdown.label})` : "Resend code",
    disabled: waiting || sending,
    sending,
    resend,
    setExpired,
  };
}
