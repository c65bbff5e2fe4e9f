import { DeleteAccountSection } from "../../account/DeleteAccountSection";
import { EmailSection } from "../../account/EmailSection";
import { PasswordSection } from "../../account/PasswordSection";
import { ProfileForm } from "../../account/ProfileForm";
import { useSessionStore } from "../../account/sessionStore";

/** The account page: the profile, then the e-mail, password and deletion of the account. */
export function AccountPage({ onAccountDeleted }: { onAccountDeleted: () => void }) {
  const user = useSessionStore((s) => s.user);
  return (
    <div className="vl-settings-page">
      <h2 className="vl-settings-heading">Account</h2>
      {user && (
        <>
          <ProfileForm user={user} />
          <EmailSection user={user} />
          <PasswordSection user={user} />
          <DeleteAccountSection user={user} onDeleted={onAccountDeleted} />
        </>
      )}
    </div>
  );
}
