import { PasskeysSection } from "../../account/PasskeysSection";
import { SessionsSection } from "../../account/SessionsSection";
import { useSessionStore } from "../../account/sessionStore";
import { TwoFactorSection } from "../../account/TwoFactorSection";

export function SecurityPage() {
  const user = useSessionStore((s) => s.user);
  return (
    <div className="vl-settings-page">
      <h2 className="vl-settings-heading">Security</h2>
      {user && (
        <>
          <TwoFactorSection user={user} />
          <PasskeysSection />
          <SessionsSection />
        </>
      )}
    </div>
  );
}
