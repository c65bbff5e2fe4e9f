import { settingsActions } from "../shared/settings/settings";
import { sidebarPanels, type SidebarPanelEntry } from "./panels";

export function SidebarRail({ current }: { current: SidebarPanelEntry }) {
  return (
    <nav className="vl-rail" aria-label="Sidebar sections">
      {sidebarPanels.map(({ id, label, icon: Icon }) => (
        <button
          key={id}
          type="button"
          className="vl-rail-button"
          data-testid={`rail-${id}`}
          aria-current={current.id === id ? "page" : undefined}
          onClick={() => settingsActions.setSidebar(id)}
        >
          <Icon size={20} aria-hidden="true" />
          <span className="vl-rail-label">{label}</span>
        </button>
      ))}
    </nav>
  );
}
