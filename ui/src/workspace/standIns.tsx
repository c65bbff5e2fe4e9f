// Views of the workbench whose own work lands later. Each says what it will hold, and shows
// nothing it does not have.
import type { ComponentType } from "react";
import { SquareTerminal, type LucideIcon } from "lucide-react";
import { EmptyState } from "../shared/ui/EmptyState";

/** A sidebar panel that says what it will list. */
export function standInPanel(Icon: LucideIcon, title: string, description: string, testId: string): ComponentType {
  return function StandInPanel() {
    return <EmptyState icon={<Icon size={20} />} title={title} description={description} testId={testId} />;
  };
}

export function ConsoleDrawer() {
  return (
    <section className="vl-console-drawer" aria-label="Console" data-testid="console-drawer">
      <EmptyState
        icon={<SquareTerminal size={20} />}
        title="Console"
        description="The requests you send and what their scripts log will show here."
      />
    </section>
  );
}
