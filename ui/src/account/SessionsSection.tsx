import { useState } from "react";
import { useQuery } from "@tanstack/react-query";
import { Globe, Laptop, Monitor, Smartphone } from "lucide-react";
import { Banner } from "../shared/ui/Banner";
import { Button } from "../shared/ui/Button";
import { Dialog } from "../shared/ui/Dialog";
import { useToast } from "../shared/ui/Toast";
import { errorMessage } from "./errorMessage";
import { orderSessions, othersSignedOutText, sessionIcon, sessionLine, type SessionIcon } from "./securityRules";
import { SettingsSection } from "./SettingsSection";
import { useServices } from "./useServices";

const ICONS: Record<SessionIcon, typeof Globe> = { browser: Globe, phone: Smartphone, laptop: Laptop, desktop: Monitor };

export function SessionsSection() {
  const services = useServices();
  const { toast } = useToast();
  const query = useQuery({
    queryKey: ["me", "sessions"],
    queryFn: async () => orderSessions((await services.api.me.sessions.list()).sessions),
    staleTime: 0,
    retry: false,
  });
  const sessions = query.data ?? null;
  const [revoking, setRevoking] = useState<string | null>(null);
  const [asking, setAsking] = useState(false);
  const [othersBusy, setOthersBusy] = useState(false);

  const others = sessions?.filter((s) => !s.current).length ?? 0;

  const revoke = async (id: string) => {
    setRevoking(id);
    try {
      await services.api.me.sessions.revoke(id);
      toast("Signed out of that session", "success");
      await query.refetch();
    } catch (e) {
      toast(errorMessage(e), "danger");
    } finally {
      setRevoking(null);
    }
  };

  const revokeOthers = async () => {
    setOthersBusy(true);
    try {
      await services.api.me.sessions.revokeOthers();
      setAsking(false);
      toast("Signed out of all other sessions", "success");
      await query.refetch();
    } catch (e) {
      toast(errorMessage(e), "danger");
    } finally {
      setOthersBusy(false);
    }
  };

  return (
    <SettingsSection title="Sessions" intro="Devices signed in to your account. Sign out of any you don’t recognise." testId="sessions-section">
      {query.isError && !query.isFetching && (
        <Banner tone="danger" testId="sessions-error">
          {errorMessage(query.error)}
        </Banner>
      )}
      {sessions && (
        <ul className="vl-account-list" data-testid="sessions-list">
          {sessions.map((session) => {
            const Icon = ICONS[sessionIcon(session)];
            return (
              <li key={session.id} className="vl-account-list-item" data-testid={`session-${session.id}`}>
                <Icon size={18} className="vl-account-list-icon" aria-hidden="true" />
                <div className="vl-account-list-text">
                  <div className="vl-account-list-name">
                    {session.device.name}
                    {session.current && (
                      <span className="vl-account-badge vl-account-badge-accent" data-testid="session-current">
                        This device
                      </span>
                    )}
                  </div>
                  <div className="vl-account-list-line">{sessionLine(session)}</div>
                </div>
                {!session.current && (
                  <Button
                    size="sm"
                    variant="secondary"
                    loading={revoking === session.id}
                    disabled={revoking !== null}
                    data-testid={`session-revoke-${session.id}`}
                    onClick={() => void revoke(session.id)}
                  >
                    Sign out
                  </Button>
                )}
              </li>
            );
          })}
        </ul>
      )}
      <div>
        <Button variant="danger" disabled={others === 0} data-testid="sessions-revoke-others" onClick={() => setAsking(true)}>
          Sign out of all other sessions
        </Button>
      </div>
      <Dialog
        open={asking}
        onOpenChange={setAsking}
        busy={othersBusy}
        title="Sign out everywhere else?"
        testId="sessions-revoke-others-dialog"
        footer={
          <>
            <Button variant="secondary" disabled={othersBusy} onClick={() => setAsking(false)}>
              Cancel
            </Button>
            <Button variant="danger" loading={othersBusy} data-testid="sessions-revoke-others-confirm" onClick={() => void revokeOthers()}>
              Sign out others
            </Button>
          </>
        }
      >
        {othersSignedOutText(others)}
      </Dialog>
    </SettingsSection>
  );
}
