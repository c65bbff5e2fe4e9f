import { useEffect } from "react";
import { useNavigate } from "react-router-dom";
import { useToast } from "../shared/ui/Toast";
import { useSessionStore } from "../account/sessionStore";

export function SessionEndedWatcher() {
  const ended = useSessionStore((s) => s.sessionEnded);
  const { toast } = useToast();
  const navigate = useNavigate();
  useEffect(() => {
    if (!ended) return;
    toast("Your session has ended. Please sign in again.", "warning");
    useSessionStore.setState({ sessionEnded: false });
    void navigate("/sign-in", { replace: true });
  }, [ended, toast, navigate]);
  return null;
}
