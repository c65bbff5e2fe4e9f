import { useEffect } from "react";
import { Navigate } from "react-router-dom";
import { Banner } from "../shared/ui/Banner";
import { Button } from "../shared/ui/Button";
import { Spinner } from "../shared/ui/Spinner";
import { AuthLayout } from "../account/AuthLayout";
import { bootSession } from "../account/session";
import { useSessionStore } from "../account/sessionStore";

export function BootScreen() {
  const status = useSessionStore((s) => s.status);
  const bootError = useSessionStore((s) => s.bootError);
  const retry = () => void bootSession();

  useEffect(() => {
    // The session as it is now: a start that ended between this render and its effect is not begun again.
    const now = useSessionStore.getState();
    if (now.status === "booting" && now.bootError === null) {
      void bootSession();
    }
  }, [status]);

  if (status === "signedIn") return <Navigate to="/home" replace />;
  if (status === "signedOut") return <Navigate to="/sign-in" replace />;
  return (
    <AuthLayout testId="boot-screen">
      {bootError === "network" ? (
        <Banner
          tone="danger"
          action={
            <Button size="sm" data-testid="boot-retry" onClick={retry}>
              Retry
            </Button>
          }
        >
          Can't reach Velloran servers.
        </Banner>
      ) : (
        <Spinner size={24} />
      )}
    </AuthLayout>
  );
}
