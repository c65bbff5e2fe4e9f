import { RadioGroup } from "radix-ui";
import { useTheme } from "../../shared/settings/ThemeProvider";
import type { Theme } from "../../shared/settings/theme";
import { sendThemePreference } from "../../account/preferences";

const CARDS: { value: Theme; label: string }[] = [
  { value: "dark", label: "Dark" },
  { value: "light", label: "Light" },
  { value: "system", label: "System" },
];

export function AppearancePage() {
  const { preference, setPreference } = useTheme();
  return (
    <div className="vl-settings-page">
      <h2 className="vl-settings-heading">Appearance</h2>
      <RadioGroup.Root
        className="vl-theme-cards"
        aria-label="Theme"
        value={preference}
        onValueChange={(value) => {
          const theme = value as Theme;
          setPreference(theme);
          void sendThemePreference(theme);
        }}
      >
        {CARDS.map((card) => (
          <RadioGroup.Item key={card.value} value={card.value} className="vl-theme-card" data-testid={`settings-theme-${card.value}`}>
            {card.label}
          </RadioGroup.Item>
        ))}
      </RadioGroup.Root>
    </div>
  );
}
