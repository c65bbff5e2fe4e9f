import { useEffect } from "react";
import { Navigate } from "react-router-dom";
import { useBridge } from "../platform/BridgeContext";
import { Banner } from "../shared/ui/Banner";
import { Button } from "../shared/ui/Button";
import { Spinner } from "../shared/ui/Spinner";
import { AuthLayout } from "./AuthLayout";
import { bootSession, useSessionStore } from "./session";

export function BootScreen() {
  const bridge = useBridge();
  const status = useSessionStore((s) => s.status);
  const bootError = useSessionStore((s) => s.bootError);
  const retry = () => void bootSession(bridge, __VL_SERVICE_URL__);

  useEffect(() => {
    if (status === "booting" && useSessionStore.getState().bootError === null) {
      void bootSession(bridge, __VL_SERVICE_URL__);
    }
  }, [bridge, status]);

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
