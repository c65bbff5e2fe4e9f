import { AuthLayout } from "../../account/AuthLayout";

/** Stands in for a screen whose own work lands later. */
export function Placeholder({ title, testId }: { title: string; testId: string }) {
  return (
    <AuthLayout testId={testId}>
      <div className="vl-card">
        <h1 className="vl-card-title">{title}</h1>
      </div>
    </AuthLayout>
  );
}
